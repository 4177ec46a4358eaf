#include "history/reading.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QUuid>
#include <QVariant>

namespace history {

namespace {

// A read waits on nothing but a checkpoint or a file being opened anew.
constexpr int BusyTimeoutMs = 5000;

// SQLite's primary result codes, as Qt's driver gives them.
constexpr int SqliteReadOnly = 8;
constexpr int SqliteIoError = 10;
constexpr int SqliteCantOpen = 14;

} // namespace

Reading::Reading(QString path)
    : m_path(std::move(path))
    , m_connection(QStringLiteral("strawmill-reading-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
{
}

Reading::~Reading()
{
    if (!QSqlDatabase::contains(m_connection))
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
}

bool Reading::open(QString *error)
{
    // Read only: never a new empty file where the history is missing.
    if (!QFileInfo(m_path).isFile()) {
        *error = QStringLiteral("%1 does not exist").arg(QDir::toNativeSeparators(m_path));
        return false;
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    db.setDatabaseName(m_path);
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=%1").arg(BusyTimeoutMs));
    if (!db.open()) {
        *error = db.lastError().text();
        return false;
    }
    QSqlError first;
    {
        QSqlQuery probe(db);
        if (probe.exec(QStringLiteral("SELECT count(*) FROM sqlite_master")) && probe.next())
            return true;
        first = probe.lastError();
    }
    // A history on a read-only file system (a locked-down school machine, a
    // write-protected stick): SQLite cannot make the WAL index beside it, so
    // it is read as a file that nothing changes, which it is there.
    const int code = first.nativeErrorCode().toInt() & 0xff;
    if (code != SqliteCantOpen && code != SqliteReadOnly && code != SqliteIoError) {
        *error = first.text();
        return false;
    }
    db.close();
    db.setDatabaseName(QUrl::fromLocalFile(QFileInfo(m_path).absoluteFilePath()).toString(QUrl::FullyEncoded)
                       + QStringLiteral("?immutable=1"));
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_OPEN_URI"));
    if (!db.open()) {
        *error = first.text();
        return false;
    }
    QSqlQuery probe(db);
    if (!probe.exec(QStringLiteral("SELECT count(*) FROM sqlite_master")) || !probe.next()) {
        *error = first.text();
        return false;
    }
    return true;
}

QSqlDatabase Reading::database() const
{
    return QSqlDatabase::database(m_connection, false);
}

std::optional<qint64> Reading::playerId(const QString &name, QString *error)
{
    QSqlQuery query(database());
    query.prepare(QStringLiteral("SELECT id FROM players WHERE name_key = :key"));
    query.bindValue(QStringLiteral(":key"), name.trimmed().toCaseFolded());
    if (query.exec() && query.next())
        return query.value(0).toLongLong();
    if (query.lastError().isValid())
        *error = query.lastError().text();
    return std::nullopt;
}

} // namespace history

namespace history {

QList<Player> Reading::players(QString *error)
{
    QList<Player> list;
    QSqlQuery query(database());
    if (!query.exec(QStringLiteral("SELECT id, name FROM players ORDER BY created, id"))) {
        *error = query.lastError().text();
        return list;
    }
    while (query.next())
        list.append({query.value(0).toLongLong(), query.value(1).toString()});
    return list;
}

} // namespace history

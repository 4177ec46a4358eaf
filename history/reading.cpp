#include "history/reading.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QVariant>

namespace history {

namespace {

// A read waits on nothing but a checkpoint or a file being opened anew.
constexpr int BusyTimeoutMs = 5000;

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

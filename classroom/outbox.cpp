/*
 * Reads a local SQLite history as a queue of answers and games still to reach the class server,
 * and marks them sent afterwards. open() must succeed before any other call, because every query
 * goes through the named connection it registers. Callers page through unsentAnswers() and
 * unsentGames() by passing the last local id they got as `after`. finishRead() turns a read that
 * broke part way into the rows before the break plus readWasCut(). markSent() and fillMissingIds()
 * both write through updateEach(), one transaction per call.
 */
#include "classroom/outbox.h"

#include "sets/set.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QVariant>

namespace classroom {

namespace {

// Long enough for the window's own write to finish; both are short.
constexpr int BusyTimeoutMs = 5000;
// A game with no end this long after its start will not get one: the
// program was stopped during it. It goes as it is.
constexpr qint64 CutOffAfterMs = 24 * 60 * 60 * 1000;

// Games that started before this instant and still have no end are sent as they are: a clock
// reading 100,000,000 ms gives 13,600,000. waiting() and unsentGames() both use it, so the count
// and the rows read agree.
qint64 cutOffBefore()
{
    return QDateTime::currentMSecsSinceEpoch() - CutOffAfterMs;
}

// Turns SQL NULL into an empty string, so an absent name, language or game UUID reads the same as
// an empty one in the outgoing structs.
QString text(const QVariant &value)
{
    return value.isNull() ? QStringLiteral("") : value.toString();
}

// The server keeps the farm animals as no set at all, as before there
// were sets: one animal is one row of a pupil's summary, however it came.
QString ownSet(const QVariant &value)
{
    // The built-in id comes out empty, and so does a NULL column, which is what files without set
    // columns select. Any other id passes through unchanged.
    const QString id = value.toString();
    return id == QLatin1String(sets::BuiltInId) ? QString() : id;
}

} // namespace

// With no error it clears readWasCut() and hands the rows back. On an error the message is kept
// for lastError(). A page that broke before its first row gives nullopt. One that broke after,
// say, 120 of 500 rows gives those 120 with readWasCut() true.
template<typename Row>
std::optional<QList<Row>> Outbox::finishRead(const QSqlQuery &query, QList<Row> rows)
{
    m_readCut = false;
    if (!query.lastError().isValid())
        return rows;
    // A damaged page ends the reading early: what came before it still goes.
    fail(query);
    if (rows.isEmpty())
        return std::nullopt;
    m_readCut = true;
    return rows;
}

// The connection name carries a fresh UUID, so the current history, each set-aside file and the
// counter's own outbox can be open at once under separate Qt connections.
Outbox::Outbox(QString path, Mode mode)
    : m_path(std::move(path))
    , m_mode(mode)
    , m_connection(QStringLiteral("strawmill-outbox-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
{
}

Outbox::~Outbox()
{
    if (!QSqlDatabase::contains(m_connection))
        return;
    {
        // The handle lives in its own block so that it is gone before removeDatabase(), which Qt
        // expects of a connection being removed.
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
}

// Keeps the query's error text and returns false, so callers can write `return fail(query)` or
// `exec() || fail(query)`.
bool Outbox::fail(const QSqlQuery &query)
{
    m_lastError = query.lastError().text();
    return false;
}

bool Outbox::open()
{
    // The history makes the file and its schema; an outbox that made an
    // empty file in its place would hide that the history is missing.
    if (!QFileInfo(m_path).isFile()) {
        m_lastError = QStringLiteral("%1 does not exist").arg(QDir::toNativeSeparators(m_path));
        return false;
    }
    // Aside files are opened read only and are never changed. The current history instead waits up
    // to BusyTimeoutMs for a lock the window holds, rather than failing at once.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    db.setDatabaseName(m_path);
    db.setConnectOptions(m_mode == Mode::Aside
                             ? QStringLiteral("QSQLITE_OPEN_READONLY")
                             : QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(BusyTimeoutMs));
    if (!db.open()) {
        m_lastError = db.lastError().text();
        return false;
    }
    // Each LIMIT 0 probe only checks that the columns exist. A missing uuid or sent column makes
    // open() fail with the SQL error. Missing set columns only leave m_sets false, and the reads
    // then select NULL in their place.
    QSqlQuery query(db);
    // Histories from before the class feature have neither column.
    if (!query.exec(QStringLiteral("SELECT uuid, sent FROM answers LIMIT 0"))
        || !query.exec(QStringLiteral("SELECT uuid, sent FROM games LIMIT 0")))
        return fail(query);
    // Nor those from before picture sets (a file set aside may be one): all theirs are farm animals.
    m_sets = query.exec(QStringLiteral("SELECT set_id, entry_id FROM answers LIMIT 0"))
        && query.exec(QStringLiteral("SELECT set_id FROM games LIMIT 0"));
    return true;
}

bool Outbox::fillMissingIds()
{
    // The ids are collected first and the read is finished before any write, so the SELECT is not
    // still stepping over rows being updated.
    QSqlQuery find(QSqlDatabase::database(m_connection, false));
    RowsOf missing{{{"answers", {}}, {"games", {}}}};
    for (auto &[table, ids] : missing) {
        if (!find.exec(QStringLiteral("SELECT id FROM %1 WHERE uuid IS NULL").arg(QLatin1String(table))))
            return fail(find);
        while (find.next())
            ids.append(find.value(0).toLongLong());
    }
    find.finish();
    // Another window's sender may have given the row one meanwhile: that
    // one may be on the server already, so it stays.
    return updateEach(missing, "uuid", " AND uuid IS NULL",
                      [] { return QUuid::createUuid().toString(QUuid::WithoutBraces); });
}

// Prepares one UPDATE per table from the table, the column and the condition appended to the
// WHERE, then runs it once per id. value() is called each time, so fillMissingIds() gets a
// different UUID per row. Any failed statement or commit rolls the whole call back. For example,
// answers {4, 7} and no games run `UPDATE answers SET sent = :value WHERE id = :id` twice and skip
// games.
bool Outbox::updateEach(const RowsOf &rows, const char *column, const char *condition,
                        const std::function<QVariant()> &value)
{
    if (rows[0].second.isEmpty() && rows[1].second.isEmpty())
        return true;
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    if (!db.transaction()) {
        m_lastError = db.lastError().text();
        return false;
    }
    QSqlQuery query(db);
    for (const auto &[table, ids] : rows) {
        if (ids.isEmpty())
            continue;
        query.prepare(QStringLiteral("UPDATE %1 SET %2 = :value WHERE id = :id%3")
                          .arg(QLatin1String(table), QLatin1String(column), QLatin1String(condition)));
        for (qint64 id : ids) {
            query.bindValue(QStringLiteral(":value"), value());
            query.bindValue(QStringLiteral(":id"), id);
            if (!query.exec()) {
                fail(query);
                db.rollback();
                return false;
            }
        }
    }
    if (!db.commit()) {
        m_lastError = db.lastError().text();
        db.rollback();
        return false;
    }
    return true;
}

// Counts every unsent answer, and the unsent games that ended or started before the cut-off, in
// one statement. This is the same game rule that unsentGames() reads by.
std::optional<Waiting> Outbox::waiting()
{
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.prepare(QStringLiteral("SELECT (SELECT count(*) FROM answers WHERE sent IS NULL),"
                                 " (SELECT count(*) FROM games WHERE sent IS NULL"
                                 " AND (ended IS NOT NULL OR started < :cutoff))"));
    query.bindValue(QStringLiteral(":cutoff"), cutOffBefore());
    if (!query.exec() || !query.next()) {
        fail(query);
        return std::nullopt;
    }
    return Waiting{query.value(0).toLongLong(), query.value(1).toLongLong()};
}

std::optional<QList<OutgoingAnswer>> Outbox::unsentAnswers(qint64 after, int limit)
{
    // A damaged file may have lost an index: read it along the table itself.
    const QString from = m_mode == Mode::Aside ? QStringLiteral("answers a NOT INDEXED") : QStringLiteral("answers a");
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.setForwardOnly(true);
    // Rows come in id order after `after`, so the last localId of one page fetches the next. Aside
    // files are never marked, so for them this cursor is the only thing that moves past rows
    // already sent. The JOIN leaves out answers whose player row is gone. The LEFT JOIN gives
    // answers outside a game a NULL game UUID. Without set columns, two NULLs keep positions 14
    // and 15.
    query.prepare(QStringLiteral(
        "SELECT a.id, a.uuid, p.name, g.uuid, a.answered, a.language, a.card_count, a.picture, a.right_name,"
        " a.chosen_name, a.way, a.correct, a.attempt, a.ms_shown, %2 FROM %1"
        " JOIN players p ON p.id = a.player_id LEFT JOIN games g ON g.id = a.game_id"
        " WHERE a.sent IS NULL AND a.uuid IS NOT NULL AND a.id > :after ORDER BY a.id LIMIT :limit")
                      .arg(from, m_sets ? QStringLiteral("a.set_id, a.entry_id") : QStringLiteral("NULL, NULL")));
    query.bindValue(QStringLiteral(":after"), after);
    query.bindValue(QStringLiteral(":limit"), limit);
    if (!query.exec()) {
        fail(query);
        return std::nullopt;
    }
    QList<OutgoingAnswer> rows;
    while (query.next()) {
        OutgoingAnswer a;
        a.localId = query.value(0).toLongLong();
        a.id = query.value(1).toString();
        a.pupil = text(query.value(2));
        a.gameId = text(query.value(3));
        a.answered = query.value(4).toLongLong();
        a.language = text(query.value(5));
        a.cardCount = query.value(6).toInt();
        a.picture = query.value(7).toInt();
        a.rightName = text(query.value(8));
        a.chosenName = text(query.value(9));
        a.way = text(query.value(10));
        a.correct = query.value(11).toInt() != 0;
        a.attempt = query.value(12).toInt();
        a.msShown = query.value(13).toLongLong();
        a.setId = ownSet(query.value(14));
        // The entry id only counts with a set of one's own. For the farm animals it stays empty
        // and the picture number stands for it.
        if (!a.setId.isEmpty())
            a.entryId = text(query.value(15));
        rows.append(a);
    }
    return finishRead(query, std::move(rows));
}

std::optional<QList<OutgoingGame>> Outbox::unsentGames(qint64 after, int limit)
{
    const QString from = m_mode == Mode::Aside ? QStringLiteral("games g NOT INDEXED") : QStringLiteral("games g");
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.setForwardOnly(true);
    query.prepare(QStringLiteral(
        "SELECT g.id, g.uuid, p.name, g.started, g.ended, g.language, g.card_count, g.shots, g.mistakes, g.score,"
        " g.score_hundredths, g.finished, %2 FROM %1 JOIN players p ON p.id = g.player_id"
        " WHERE g.sent IS NULL AND (g.ended IS NOT NULL OR g.started < :cutoff) AND g.uuid IS NOT NULL"
        " AND g.id > :after ORDER BY g.id LIMIT :limit")
                      .arg(from, m_sets ? QStringLiteral("g.set_id") : QStringLiteral("NULL")));
    query.bindValue(QStringLiteral(":cutoff"), cutOffBefore());
    query.bindValue(QStringLiteral(":after"), after);
    query.bindValue(QStringLiteral(":limit"), limit);
    if (!query.exec()) {
        fail(query);
        return std::nullopt;
    }
    QList<OutgoingGame> rows;
    while (query.next()) {
        OutgoingGame g;
        g.localId = query.value(0).toLongLong();
        g.id = query.value(1).toString();
        g.pupil = text(query.value(2));
        g.started = query.value(3).toLongLong();
        // A NULL end leaves `ended` empty, which marks the game as cut off.
        if (!query.value(4).isNull())
            g.ended = query.value(4).toLongLong();
        g.language = text(query.value(5));
        g.cardCount = query.value(6).toInt();
        g.shots = query.value(7).toInt();
        g.mistakes = query.value(8).toLongLong();
        g.score = text(query.value(9));
        if (!query.value(10).isNull())
            g.scoreHundredths = query.value(10).toLongLong();
        g.finished = query.value(11).toInt() != 0;
        g.setId = ownSet(query.value(12));
        rows.append(g);
    }
    return finishRead(query, std::move(rows));
}

bool Outbox::markSent(const QList<qint64> &answers, const QList<qint64> &games, qint64 when)
{
    if (m_mode == Mode::Aside)
        return true; // never written: its rows are known by their UUIDs on the server
    // Every row of one call gets the same time. Empty lists for both tables write nothing.
    return updateEach({{{"answers", answers}, {"games", games}}}, "sent", "", [when] { return when; });
}

// Lists, sorted by name, the files in the history's folder named after it plus `.broken-` and a
// suffix, as full paths. It drops -wal, -shm and -journal companions, and every name already
// recorded in class_aside_sent. If that table cannot be read, no name is dropped. For `h.db`,
// `h.db.broken-1` is kept and `h.db.broken-1-wal` is not.
QStringList Outbox::asideFiles()
{
    const QFileInfo history(m_path);
    QDir folder = history.absoluteDir();
    QStringList names = folder.entryList({history.fileName() + QStringLiteral(".broken-*")}, QDir::Files, QDir::Name);
    // Journal files go with the file they belong to.
    names.removeIf([](const QString &name) {
        return name.endsWith(QLatin1String("-wal")) || name.endsWith(QLatin1String("-shm"))
            || name.endsWith(QLatin1String("-journal"));
    });
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    if (query.exec(QStringLiteral("SELECT file FROM class_aside_sent"))) {
        while (query.next())
            names.removeAll(query.value(0).toString());
    }
    QStringList files;
    for (const QString &name : names)
        files.append(folder.filePath(name));
    return files;
}

// Records only the file name, the form asideFiles() compares against. INSERT OR REPLACE lets a
// file that is marked again simply take the newer time.
bool Outbox::markAsideFinished(const QString &file, qint64 when)
{
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.prepare(QStringLiteral("INSERT OR REPLACE INTO class_aside_sent (file, finished) VALUES (:file, :when)"));
    query.bindValue(QStringLiteral(":file"), QFileInfo(file).fileName());
    query.bindValue(QStringLiteral(":when"), when);
    return query.exec() || fail(query);
}

} // namespace classroom

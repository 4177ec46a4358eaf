/*
 * Keeps the progress history in an SQLite file through one named Qt connection per History object:
 * open() makes the folder, opens and checks the file, and when SQLite reports it damaged renames
 * it aside, starts a fresh file and carries the readable rows into it. openConnection() does the
 * checks and the schema migration, and every failure on the way goes through fail(), which sets
 * m_lastError and m_lastTrouble for the caller to read. Once m_open is set, the player, game and
 * answer methods read and write through that connection, the insert and update statements prepared
 * once and kept until closeConnection().
 */
#include "history/history.h"

#include "history/carryover.h"
#include "history/schema.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QVariant>

namespace history {

namespace {

// Long enough for another window's write to finish, which takes a few ms;
// a lock held longer is another program's, and the writer tries again later.
constexpr int BusyTimeoutMs = 1000;

// SQLite's primary result codes, as Qt's driver gives them.
constexpr int SqliteBusy = 5;
constexpr int SqliteLocked = 6;
constexpr int SqliteCorrupt = 11;
constexpr int SqliteConstraint = 19;
constexpr int SqliteNotADatabase = 26;

// The main file's rename decides the result; a journal file that will not follow is left where it
// is and does not undo the move.
bool moveAside(const QString &path, QString *movedTo)
{
    const QString target = asideName(path, QDate::currentDate());
    if (!QFile::rename(path, target))
        return false;
    // The journal files belong with the file they were written for.
    for (const char *suffix : {"-wal", "-shm"}) {
        const QString side = path + QLatin1String(suffix);
        if (QFileInfo::exists(side))
            QFile::rename(side, target + QLatin1String(suffix));
    }
    *movedTo = target;
    return true;
}

// A null QString binds as NULL; an empty text is still a text.
QString text(const QString &value)
{
    // Used for the language and name columns, so a value never set is stored as an empty text
    // rather than NULL.
    return value.isNull() ? QStringLiteral("") : value;
}

QString uuidOr(const QString &given)
{
    // A row given no UUID gets a new one here, so every stored game and answer has one.
    return given.isEmpty() ? QUuid::createUuid().toString(QUuid::WithoutBraces) : given;
}

// The farm animals are the set of no name, as before there were sets.
QVariant setColumn(const QString &setId)
{
    // An empty id and the built-in id both give a null QString variant, which binds as NULL, so
    // older rows and new farm-animal rows match alike.
    return setId.isEmpty() || setId == QLatin1String(sets::BuiltInId) ? QVariant(QMetaType::fromType<QString>())
                                                                      : QVariant(setId);
}

} // namespace

Trouble troubleOf(const QSqlError &error)
{
    // An empty or non-numeric native code leaves number false and falls to Other.
    bool number = false;
    // Extended codes carry the primary one in their low byte.
    const int code = error.nativeErrorCode().toInt(&number) & 0xff;
    if (!number)
        return Trouble::Other;
    switch (code) {
    case SqliteCorrupt:
    case SqliteNotADatabase:
        return Trouble::Damage;
    case SqliteBusy:
    case SqliteLocked:
        return Trouble::Busy;
    case SqliteConstraint:
        return Trouble::Refused;
    default:
        return Trouble::Other;
    }
}

QString asideName(const QString &path, const QDate &date)
{
    const QString base = path + QStringLiteral(".broken-") + date.toString(Qt::ISODate);
    QString name = base;
    // Both the name and its "-wal" file are checked, so a journal left behind by an earlier move
    // is never taken over; the second move on one day gets "-2", the third "-3".
    for (int n = 2; QFileInfo::exists(name) || QFileInfo::exists(name + QStringLiteral("-wal")); ++n)
        name = base + QStringLiteral("-%1").arg(n);
    return name;
}

// The connection name is unique per object, so two History objects never share or remove each
// other's Qt connection.
History::History(QString path)
    : m_path(std::move(path))
    , m_connection(QStringLiteral("strawmill-history-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
{
}

History::~History()
{
    closeConnection();
}

QSqlDatabase History::database() const
{
    return QSqlDatabase::database(m_connection, false);
}

void History::closeConnection()
{
    // The prepared statements are dropped first: they belong to the connection that is about to be
    // removed.
    m_insertAnswer.reset();
    m_insertGame.reset();
    m_updateGame.reset();
    m_open = false;
    if (QSqlDatabase::contains(m_connection)) {
        {
            // Fetched without opening; the handle goes out of scope before removeDatabase, which
            // must not run while a QSqlDatabase copy still refers to the connection.
            QSqlDatabase db = QSqlDatabase::database(m_connection, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_connection);
    }
}

// Only Damage and Busy get their own outcomes; a refused or other error is reported as Failed,
// which open() never answers by moving the file aside.
History::Connection History::failedWith(const QSqlError &error)
{
    fail(error);
    switch (m_lastTrouble) {
    case Trouble::Damage: return Connection::Damaged;
    case Trouble::Busy: return Connection::Busy;
    case Trouble::Refused:
    case Trouble::Other: break;
    }
    return Connection::Failed;
}

History::Connection History::openConnection()
{
    closeConnection();
    // Something other than a file in its place is no history either.
    const QFileInfo file(m_path);
    // A folder at the history's path counts as damage, but open() moves it aside only if renaming
    // it works.
    if (file.exists() && !file.isFile()) {
        m_lastError = QStringLiteral("%1 is not a file").arg(QDir::toNativeSeparators(m_path));
        m_lastTrouble = Trouble::Damage;
        return Connection::Damaged;
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    db.setDatabaseName(m_path);
    // Passed as a connect option, so the wait applies to every statement on this connection.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(BusyTimeoutMs));
    if (!db.open())
        return failedWith(db.lastError());
    QSqlQuery query(db);
    // Reading the schema is the first thing that fails on a file that is
    // not a database or whose header is damaged.
    if (!query.exec(QStringLiteral("SELECT count(*) FROM sqlite_master")) || !query.next())
        return failedWith(query.lastError());
    query.finish();
    // Damaged pages inside a file whose header is fine: every b-tree is
    // walked once. A lock or a failing read is no verdict on the file.
    if (!query.exec(QStringLiteral("PRAGMA quick_check(1)")) || !query.next())
        return failedWith(query.lastError());
    const QString check = query.value(0).toString();
    query.finish();
    if (check != QLatin1String("ok")) {
        qWarning("progress history: PRAGMA quick_check on %s: %s", qPrintable(m_path), qPrintable(check));
        m_lastError = QStringLiteral("some of its pages are damaged");
        m_lastTrouble = Trouble::Damage;
        return Connection::Damaged;
    }
    // WAL lets two windows write at once; the busy timeout makes the second
    // writer wait for the first instead of failing.
    // Where WAL cannot be had, the default journal still keeps every row.
    query.exec(QStringLiteral("PRAGMA journal_mode = WAL"));
    query.exec(QStringLiteral("PRAGMA synchronous = NORMAL"));
    query.exec(QStringLiteral("PRAGMA foreign_keys = ON"));
    query.finish();
    QSqlError migration;
    switch (migrate(db, &migration)) {
    case Migration::Done:
        m_open = true;
        return Connection::Open;
    case Migration::Newer:
        fail(migration);
        // A file whose schema is newer is left as it is and marked Other, so open() does not take
        // it for damage and move it aside.
        m_lastTrouble = Trouble::Other; // fine for the newer program: leave it alone
        return Connection::Failed;
    case Migration::Failed:
        break;
    }
    return failedWith(migration);
}

OpenResult History::open()
{
    OpenResult result;
    const QFileInfo file(m_path);
    // mkpath succeeds when the folder already exists, so this only fails when it cannot be
    // created.
    if (!QDir().mkpath(file.absolutePath())) {
        result.reason = QStringLiteral("the folder %1 cannot be made").arg(QDir::toNativeSeparators(file.absolutePath()));
        return result;
    }
    const Connection first = openConnection();
    if (first == Connection::Open) {
        result.outcome = Opened::Ready;
        return result;
    }
    result.reason = m_lastError;
    // The failed connection is closed before any rename, so the file is not held open while it is
    // moved.
    closeConnection();
    if (first == Connection::Busy)
        result.outcome = Opened::Busy;
    // Only a damaged file that really exists is moved aside; a busy file, a newer schema or any
    // other failure returns with the first reason and no file touched.
    if (first != Connection::Damaged || !QFileInfo::exists(m_path))
        return result;
    if (!moveAside(m_path, &result.movedTo))
        return result;
    // With the old file renamed, this open creates an empty file at the same path and migrates it
    // to the current schema.
    const Connection fresh = openConnection();
    if (fresh != Connection::Open) {
        result.reason = m_lastError;
        closeConnection();
        return result;
    }
    result.outcome = Opened::MovedAside;
    QSqlDatabase db = database();
    QString error;
    // carryOver returns nothing when its transaction could not be written; the fresh file then
    // stays empty, the outcome is still MovedAside, and the reason only goes to the log.
    if (const std::optional<CarriedOver> carried = carryOver(result.movedTo, db, &error)) {
        result.keptAnswers = carried->answers;
        result.keptGames = carried->games;
        // Everything of it that can be read is here now, with its marks:
        // the class server needs nothing more from the file set aside.
        QSqlQuery query(db);
        // Only the base name of the file set aside is stored; the result of this insert is not
        // checked and does not change the outcome.
        query.prepare(QStringLiteral("INSERT OR REPLACE INTO class_aside_sent (file, finished) VALUES (:file, :now)"));
        query.bindValue(QStringLiteral(":file"), QFileInfo(result.movedTo).fileName());
        query.bindValue(QStringLiteral(":now"), QDateTime::currentMSecsSinceEpoch());
        query.exec();
    } else {
        qWarning("progress history: nothing could be carried over from %s: %s", qPrintable(result.movedTo),
                 qPrintable(error));
    }
    return result;
}

// Both fail() overloads return false, so callers can write "return fail(query)" or "exec() ||
// fail(query)".
bool History::fail(const QSqlQuery &query)
{
    return fail(query.lastError());
}

// A query without an error clears m_lastError, so a message from an earlier failure does not
// outlive a later success.
void History::noteFailure(const QSqlQuery &query)
{
    if (query.lastError().isValid())
        fail(query);
    else
        m_lastError.clear();
}

bool History::fail(const QSqlError &error)
{
    m_lastError = error.text();
    m_lastTrouble = troubleOf(error);
    return false;
}

// The statement is prepared once and then reused; when preparing fails the slot stays empty, so
// the next call prepares it again.
QSqlQuery *History::prepared(std::unique_ptr<QSqlQuery> &slot, const char *sql)
{
    if (!slot) {
        auto query = std::make_unique<QSqlQuery>(database());
        if (!query->prepare(QString::fromLatin1(sql))) {
            fail(*query);
            return nullptr;
        }
        slot = std::move(query);
    }
    return slot.get();
}

QList<Player> History::players()
{
    QList<Player> list;
    if (!m_open)
        return list;
    QSqlQuery query(database());
    if (!query.exec(QStringLiteral("SELECT id, name FROM players ORDER BY created, id"))) {
        fail(query);
        return list;
    }
    // Cleared only after the query runs; an error while stepping through rows is still recorded
    // and the rows read up to it are returned.
    m_lastError.clear();
    while (query.next())
        list.append({query.value(0).toLongLong(), query.value(1).toString()});
    if (query.lastError().isValid())
        fail(query);
    return list;
}

std::optional<Player> History::playerNamed(const QString &name)
{
    if (!m_open)
        return std::nullopt;
    QSqlQuery query(database());
    query.prepare(QStringLiteral("SELECT id, name FROM players WHERE name_key = :key"));
    // Looked up by the trimmed, case-folded key that addPlayer stores, so " Anna" and "ANNA" find
    // the same player.
    query.bindValue(QStringLiteral(":key"), name.trimmed().toCaseFolded());
    if (!query.exec() || !query.next()) {
        if (query.lastError().isValid())
            fail(query);
        else
            m_lastError.clear(); // simply no such player
        return std::nullopt;
    }
    return Player{query.value(0).toLongLong(), query.value(1).toString()};
}

std::optional<qint64> History::addPlayer(const QString &name, qint64 created)
{
    if (!m_open)
        return std::nullopt;
    QSqlQuery query(database());
    query.prepare(QStringLiteral("INSERT INTO players (name, name_key, created) VALUES (:name, :key, :created)"));
    query.bindValue(QStringLiteral(":name"), name.trimmed());
    query.bindValue(QStringLiteral(":key"), name.trimmed().toCaseFolded());
    query.bindValue(QStringLiteral(":created"), created);
    if (!query.exec()) {
        fail(query);
        return std::nullopt;
    }
    // On a failed insert, for example a row the schema refuses, the result is nullopt and
    // troubleOf marks the trouble Refused.
    return query.lastInsertId().toLongLong();
}

bool History::forgetPlayer(qint64 id)
{
    if (!m_open)
        return false;
    QSqlDatabase db = database();
    QSqlQuery query(db);
    // The write lock first: a read turned into a write can fail at once
    // when another window wrote in between.
    if (!query.exec(QStringLiteral("BEGIN IMMEDIATE")))
        return fail(query);
    // The player's own row goes last, after every table that names the player by player_id; the
    // first delete that fails stops the loop.
    for (const char *sql : {"DELETE FROM answers WHERE player_id = :id", "DELETE FROM games WHERE player_id = :id",
                            "DELETE FROM animal_totals WHERE player_id = :id",
                            "DELETE FROM mixups WHERE player_id = :id", "DELETE FROM players WHERE id = :id"}) {
        query.prepare(QString::fromLatin1(sql));
        query.bindValue(QStringLiteral(":id"), id);
        if (!query.exec())
            break;
    }
    if (!query.lastError().isValid() && query.exec(QStringLiteral("COMMIT")))
        return true;
    fail(query);
    // The statement is finished before ROLLBACK so that it holds no read open inside the
    // transaction being undone.
    query.finish();
    QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
    return false;
}

std::optional<qint64> History::startGame(qint64 player, qint64 started, const QString &language, int cardCount)
{
    // An empty uuid gets a new one in uuidOr, and an empty set id stores the game as a farm-animal
    // game.
    return startGame(player, StoredGame{QString(), started, language, cardCount, QString()});
}

std::optional<qint64> History::startGame(qint64 player, const StoredGame &game)
{
    if (!m_open)
        return std::nullopt;
    QSqlQuery *statement = prepared(m_insertGame,
        "INSERT INTO games (uuid, player_id, started, language, card_count, set_id)"
        " VALUES (:uuid, :player, :started, :language, :cards, :set)");
    if (!statement)
        return std::nullopt;
    QSqlQuery &query = *statement;
    query.bindValue(QStringLiteral(":uuid"), uuidOr(game.uuid));
    query.bindValue(QStringLiteral(":player"), player);
    query.bindValue(QStringLiteral(":started"), game.started);
    query.bindValue(QStringLiteral(":language"), text(game.language));
    query.bindValue(QStringLiteral(":cards"), game.cardCount);
    query.bindValue(QStringLiteral(":set"), setColumn(game.setId));
    if (!query.exec()) {
        fail(query);
        return std::nullopt;
    }
    const qint64 id = query.lastInsertId().toLongLong();
    // finish() lets the kept statement release its hold on the file before the next call reuses
    // it.
    query.finish();
    return id;
}

bool History::endGame(qint64 game, const StoredGameEnd &end)
{
    if (!m_open)
        return false;
    QSqlQuery *statement = prepared(m_updateGame,
        "UPDATE games SET ended = :ended, shots = :shots, mistakes = :mistakes, score = :score,"
        " score_hundredths = :hundredths, finished = :finished WHERE id = :id");
    if (!statement)
        return false;
    QSqlQuery &query = *statement;
    query.bindValue(QStringLiteral(":ended"), end.ended);
    query.bindValue(QStringLiteral(":shots"), end.shots);
    query.bindValue(QStringLiteral(":mistakes"), end.mistakes);
    // An empty score is stored as NULL, and so is a missing scoreHundredths.
    query.bindValue(QStringLiteral(":score"), end.score.isEmpty() ? QVariant() : QVariant(end.score));
    query.bindValue(QStringLiteral(":hundredths"),
                    end.scoreHundredths ? QVariant(*end.scoreHundredths) : QVariant());
    query.bindValue(QStringLiteral(":finished"), end.finished ? 1 : 0);
    query.bindValue(QStringLiteral(":id"), game);
    // An UPDATE that matches no row still succeeds in SQLite, so an unknown game id gives true.
    const bool ok = query.exec() || fail(query);
    query.finish();
    return ok;
}

bool History::addAnswer(qint64 player, std::optional<qint64> game, const StoredAnswer &answer)
{
    if (!m_open)
        return false;
    QSqlQuery *statement = prepared(m_insertAnswer,
        "INSERT INTO answers (uuid, player_id, game_id, answered, language, card_count, picture, right_name,"
        " chosen_name, way, correct, attempt, ms_shown, set_id, entry_id) VALUES (:uuid, :player, :game, :answered,"
        " :language, :cards, :picture, :right, :chosen, :way, :correct, :attempt, :ms, :set, :entry)");
    if (!statement)
        return false;
    QSqlQuery &query = *statement;
    query.bindValue(QStringLiteral(":uuid"), uuidOr(answer.uuid));
    query.bindValue(QStringLiteral(":player"), player);
    query.bindValue(QStringLiteral(":game"), game ? QVariant(*game) : QVariant());
    query.bindValue(QStringLiteral(":answered"), answer.answered);
    query.bindValue(QStringLiteral(":language"), text(answer.language));
    query.bindValue(QStringLiteral(":cards"), answer.cardCount);
    query.bindValue(QStringLiteral(":picture"), answer.picture);
    query.bindValue(QStringLiteral(":right"), text(answer.rightName));
    query.bindValue(QStringLiteral(":chosen"), text(answer.chosenName));
    query.bindValue(QStringLiteral(":way"), text(answer.way));
    query.bindValue(QStringLiteral(":correct"), answer.correct ? 1 : 0);
    query.bindValue(QStringLiteral(":attempt"), answer.attempt);
    query.bindValue(QStringLiteral(":ms"), answer.msShown);
    const QVariant set = setColumn(answer.setId);
    query.bindValue(QStringLiteral(":set"), set);
    // A farm animal's entry is its picture number.
    query.bindValue(QStringLiteral(":entry"), set.isNull() ? QVariant(QMetaType::fromType<QString>()) : QVariant(answer.entryId));
    const bool ok = query.exec() || fail(query);
    query.finish();
    return ok;
}

} // namespace history

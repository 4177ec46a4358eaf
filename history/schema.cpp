#include "history/schema.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <array>

namespace history {

namespace {

// Version 1: the first release's tables. Times are milliseconds since the
// epoch, UTC.
const std::array<const char *, 3> Version1 = {{
    "CREATE TABLE players ("
    " id INTEGER PRIMARY KEY,"
    " name TEXT NOT NULL,"
    " name_key TEXT NOT NULL UNIQUE," // case-folded, so "Anna" and "ANNA" clash
    " created INTEGER NOT NULL)",
    "CREATE TABLE games ("
    " id INTEGER PRIMARY KEY,"
    " player_id INTEGER NOT NULL REFERENCES players(id),"
    " started INTEGER NOT NULL,"
    " ended INTEGER,"
    " language TEXT NOT NULL,"
    " card_count INTEGER NOT NULL,"
    " shots INTEGER,"
    " mistakes INTEGER,"
    " score TEXT,"              // as the report prints it
    " finished INTEGER)",       // 1 finished, 0 abandoned, NULL still running
    "CREATE TABLE answers ("
    " id INTEGER PRIMARY KEY,"
    " player_id INTEGER NOT NULL REFERENCES players(id),"
    " game_id INTEGER REFERENCES games(id),"
    " answered INTEGER NOT NULL,"
    " language TEXT NOT NULL,"
    " card_count INTEGER NOT NULL,"
    " picture INTEGER NOT NULL,"
    " right_name TEXT NOT NULL,"
    " chosen_name TEXT NOT NULL,"
    " way TEXT NOT NULL,"       // drop, double-click, keyboard, skip, scanning, dwell
    " correct INTEGER NOT NULL,"
    " attempt INTEGER NOT NULL," // 1 for the first answer to a showing
    " ms_shown INTEGER NOT NULL)",
}};

// Version 2: running totals per player and animal, kept by triggers as
// answers come in, so the progress window reads a few rows however long the
// history; the score as a number for the chart.
const std::array<const char *, 9> Version2 = {{
    "ALTER TABLE games ADD COLUMN score_hundredths INTEGER",
    "UPDATE games SET score_hundredths = CAST(round(CAST(score AS REAL) * 100) AS INTEGER)"
    " WHERE score IS NOT NULL AND score <> ''",
    "CREATE TABLE animal_totals ("
    " player_id INTEGER NOT NULL,"
    " picture INTEGER NOT NULL,"
    " shown INTEGER NOT NULL,"       // showings answered or skipped
    " right_first INTEGER NOT NULL," // showings named right at the first try
    " last_seen INTEGER NOT NULL,"
    " last_name TEXT NOT NULL,"      // the right name as last shown
    " PRIMARY KEY (player_id, picture)) WITHOUT ROWID",
    "CREATE TABLE mixups ("
    " player_id INTEGER NOT NULL,"
    " picture INTEGER NOT NULL,"
    " chosen_name TEXT NOT NULL,"
    " times INTEGER NOT NULL,"
    " PRIMARY KEY (player_id, picture, chosen_name)) WITHOUT ROWID",
    // The bare right_name comes from the row of max(answered).
    "INSERT INTO animal_totals"
    " SELECT player_id, picture, sum(attempt = 1), sum(attempt = 1 AND correct), max(answered), right_name"
    " FROM answers GROUP BY player_id, picture",
    "INSERT INTO mixups SELECT player_id, picture, chosen_name, count(*) FROM answers"
    " WHERE correct = 0 AND way <> 'skip' GROUP BY player_id, picture, chosen_name",
    "CREATE TRIGGER answers_add_up AFTER INSERT ON answers BEGIN"
    " INSERT INTO animal_totals (player_id, picture, shown, right_first, last_seen, last_name)"
    "  VALUES (NEW.player_id, NEW.picture, NEW.attempt = 1, NEW.attempt = 1 AND NEW.correct, NEW.answered,"
    "  NEW.right_name)"
    "  ON CONFLICT (player_id, picture) DO UPDATE SET"
    "  shown = shown + excluded.shown, right_first = right_first + excluded.right_first,"
    "  last_name = CASE WHEN excluded.last_seen >= last_seen THEN excluded.last_name ELSE last_name END,"
    "  last_seen = max(last_seen, excluded.last_seen);"
    " INSERT INTO mixups (player_id, picture, chosen_name, times)"
    "  SELECT NEW.player_id, NEW.picture, NEW.chosen_name, 1 WHERE NEW.correct = 0 AND NEW.way <> 'skip'"
    "  ON CONFLICT (player_id, picture, chosen_name) DO UPDATE SET times = times + 1;"
    " END",
    "CREATE INDEX answers_by_player ON answers(player_id, answered)",
    "CREATE INDEX games_by_player ON games(player_id, finished, ended)",
}};

// Version 3: per game, the animals named and how many of them at their first
// try, kept by triggers as answers come in, for the chart of every finished
// game; the animals answered wrong in each game, which that needs. An animal
// leaves the game once named, so one named with no wrong answer to it in the
// game before was named at its first try (a skip is no try).
const std::array<const char *, 6> Version3 = {{
    "CREATE TABLE game_missed ("
    " game_id INTEGER NOT NULL,"
    " picture INTEGER NOT NULL,"
    " PRIMARY KEY (game_id, picture)) WITHOUT ROWID",
    "CREATE TABLE game_totals ("
    " game_id INTEGER PRIMARY KEY,"
    " animals INTEGER NOT NULL,"      // named right
    " right_first INTEGER NOT NULL)", // of them, at the first try
    "INSERT INTO game_missed SELECT DISTINCT game_id, picture FROM answers"
    " WHERE game_id IS NOT NULL AND correct = 0 AND way <> 'skip'",
    "INSERT INTO game_totals SELECT a.game_id, count(*),"
    " sum(NOT EXISTS (SELECT 1 FROM game_missed m WHERE m.game_id = a.game_id AND m.picture = a.picture))"
    " FROM answers a WHERE a.game_id IS NOT NULL AND a.correct = 1 GROUP BY a.game_id",
    "CREATE TRIGGER answers_game_totals AFTER INSERT ON answers WHEN NEW.game_id IS NOT NULL BEGIN"
    " INSERT OR IGNORE INTO game_missed (game_id, picture)"
    "  SELECT NEW.game_id, NEW.picture WHERE NEW.correct = 0 AND NEW.way <> 'skip';"
    " INSERT INTO game_totals (game_id, animals, right_first)"
    "  SELECT NEW.game_id, 1,"
    "  NOT EXISTS (SELECT 1 FROM game_missed WHERE game_id = NEW.game_id AND picture = NEW.picture)"
    "  WHERE NEW.correct = 1"
    "  ON CONFLICT (game_id) DO UPDATE SET animals = animals + 1, right_first = right_first + excluded.right_first;"
    " END",
    // A game forgotten leaves nothing of itself behind.
    "CREATE TRIGGER games_forget_totals AFTER DELETE ON games BEGIN"
    " DELETE FROM game_totals WHERE game_id = OLD.id;"
    " DELETE FROM game_missed WHERE game_id = OLD.id;"
    " END",
}};

// A version-4 UUID made by SQLite, for rows written before the program made
// its own.
#define STRAWMILL_SQL_UUID                                                                               \
    "lower(hex(randomblob(4)) || '-' || hex(randomblob(2)) || '-4' || substr(hex(randomblob(2)), 2) || '-'" \
    " || substr('89ab', 1 + (random() & 3), 1) || substr(hex(randomblob(2)), 2) || '-' || hex(randomblob(6)))"

// Version 4: the history is also the class server's outbox. Every answer
// and game has an id of its own, made on this machine, so that sending one
// twice stores it once; `sent` is when the server confirmed it (ms since the
// epoch, UTC), NULL until then. Games go once they have ended, or a day
// after a start that never got an end.
const std::array<const char *, 11> Version4 = {{
    "ALTER TABLE answers ADD COLUMN uuid TEXT",
    "ALTER TABLE answers ADD COLUMN sent INTEGER",
    "ALTER TABLE games ADD COLUMN uuid TEXT",
    "ALTER TABLE games ADD COLUMN sent INTEGER",
    "UPDATE answers SET uuid = " STRAWMILL_SQL_UUID,
    "UPDATE games SET uuid = " STRAWMILL_SQL_UUID,
    // Only the rows still without an id: an index of every UUID would put
    // a random key into a tree at every answer.
    "CREATE INDEX answers_no_uuid ON answers(id) WHERE uuid IS NULL",
    "CREATE INDEX games_no_uuid ON games(id) WHERE uuid IS NULL",
    "CREATE INDEX answers_unsent ON answers(id) WHERE sent IS NULL",
    "CREATE INDEX games_unsent ON games(id) WHERE sent IS NULL",
    // Histories set aside as unreadable whose unsent rows have all reached
    // the server, by file name.
    "CREATE TABLE class_aside_sent (file TEXT PRIMARY KEY, finished INTEGER NOT NULL)",
}};
#undef STRAWMILL_SQL_UUID

// Version 5: picture sets. Every game names its set and every answer its
// set and entry, stable whatever the set's size or order; NULL is the farm
// animals, whose entry is the picture number, so what was kept before is
// theirs as it stands (and no row is rewritten), as on the class server.
// The running totals go per set and entry, keyed as the class server keys
// them: '' for the farm animals' set, the picture number for their entry;
// with the picture's number in its set as last shown, for the table's order.
// A column already there is not added again (see runStep), so the step also
// mends a file that has it in part.
const std::array<const char *, 13> Version5 = {{
    "ALTER TABLE games ADD COLUMN set_id TEXT",
    "ALTER TABLE answers ADD COLUMN set_id TEXT",
    "ALTER TABLE answers ADD COLUMN entry_id TEXT",
    "DROP TRIGGER IF EXISTS answers_add_up",
    "CREATE TABLE entry_totals ("
    " player_id INTEGER NOT NULL,"
    " set_key TEXT NOT NULL,"
    " entry_key TEXT NOT NULL,"
    " picture INTEGER NOT NULL,"
    " shown INTEGER NOT NULL,"
    " right_first INTEGER NOT NULL,"
    " last_seen INTEGER NOT NULL,"
    " last_name TEXT NOT NULL,"
    " PRIMARY KEY (player_id, set_key, entry_key)) WITHOUT ROWID",
    // From the answers, as the second step made them: right whatever the
    // totals' shape. The bare columns come from the row of max(answered).
    "INSERT INTO entry_totals SELECT player_id, coalesce(set_id, ''), coalesce(entry_id, CAST(picture AS TEXT)),"
    " picture, sum(attempt = 1), sum(attempt = 1 AND correct), max(answered), right_name FROM answers"
    " GROUP BY player_id, coalesce(set_id, ''), coalesce(entry_id, CAST(picture AS TEXT))",
    "DROP TABLE animal_totals",
    "ALTER TABLE entry_totals RENAME TO animal_totals",
    "CREATE TABLE entry_mixups ("
    " player_id INTEGER NOT NULL,"
    " set_key TEXT NOT NULL,"
    " entry_key TEXT NOT NULL,"
    " chosen_name TEXT NOT NULL,"
    " times INTEGER NOT NULL,"
    " PRIMARY KEY (player_id, set_key, entry_key, chosen_name)) WITHOUT ROWID",
    "INSERT INTO entry_mixups SELECT player_id, coalesce(set_id, ''), coalesce(entry_id, CAST(picture AS TEXT)),"
    " chosen_name, count(*) FROM answers WHERE correct = 0 AND way <> 'skip'"
    " GROUP BY player_id, coalesce(set_id, ''), coalesce(entry_id, CAST(picture AS TEXT)), chosen_name",
    "DROP TABLE mixups",
    "ALTER TABLE entry_mixups RENAME TO mixups",
    "CREATE TRIGGER answers_add_up AFTER INSERT ON answers BEGIN"
    " INSERT INTO animal_totals (player_id, set_key, entry_key, picture, shown, right_first, last_seen, last_name)"
    "  VALUES (NEW.player_id, coalesce(NEW.set_id, ''), coalesce(NEW.entry_id, CAST(NEW.picture AS TEXT)),"
    "  NEW.picture, NEW.attempt = 1, NEW.attempt = 1 AND NEW.correct, NEW.answered, NEW.right_name)"
    "  ON CONFLICT (player_id, set_key, entry_key) DO UPDATE SET"
    "  shown = shown + excluded.shown, right_first = right_first + excluded.right_first,"
    "  last_name = CASE WHEN excluded.last_seen >= last_seen THEN excluded.last_name ELSE last_name END,"
    "  picture = CASE WHEN excluded.last_seen >= last_seen THEN excluded.picture ELSE picture END,"
    "  last_seen = max(last_seen, excluded.last_seen);"
    " INSERT INTO mixups (player_id, set_key, entry_key, chosen_name, times)"
    "  SELECT NEW.player_id, coalesce(NEW.set_id, ''), coalesce(NEW.entry_id, CAST(NEW.picture AS TEXT)),"
    "  NEW.chosen_name, 1 WHERE NEW.correct = 0 AND NEW.way <> 'skip'"
    "  ON CONFLICT (player_id, set_key, entry_key, chosen_name) DO UPDATE SET times = times + 1;"
    " END",
}};

// Reads PRAGMA user_version; -1 with the error when it cannot.
int userVersion(QSqlDatabase &db, QSqlError *error)
{
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("PRAGMA user_version")) || !query.next()) {
        *error = query.lastError();
        return -1;
    }
    return query.value(0).toInt();
}

// Whether the statement adds a column (ALTER TABLE t ADD COLUMN c ...)
// that the table has already.
bool hasColumnAdded(QSqlDatabase &db, const QString &statement)
{
    static const QRegularExpression adding(QStringLiteral("^ALTER TABLE (\\w+) ADD COLUMN (\\w+)"));
    const QRegularExpressionMatch match = adding.match(statement);
    if (!match.hasMatch())
        return false;
    QSqlQuery query(db);
    query.prepare(QStringLiteral("SELECT count(*) FROM pragma_table_info(:table) WHERE name = :column"));
    query.bindValue(QStringLiteral(":table"), match.captured(1));
    query.bindValue(QStringLiteral(":column"), match.captured(2));
    return query.exec() && query.next() && query.value(0).toInt() > 0;
}

// One step in a write transaction taken before the version is read, so
// that of two windows opening an old file at once only the first runs it;
// the second finds it done.
template<size_t N>
bool runStep(QSqlDatabase &db, const std::array<const char *, N> &statements, int version, QSqlError *error)
{
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
        *error = query.lastError();
        return false;
    }
    const auto rollBack = [&](const QSqlError &why) {
        *error = why;
        query.finish();
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        return false;
    };
    QSqlError versionError;
    const int found = userVersion(db, &versionError);
    if (found < 0)
        return rollBack(versionError);
    if (found < version) {
        for (const char *statement : statements) {
            if (hasColumnAdded(db, QString::fromLatin1(statement)))
                continue;
            if (!query.exec(QString::fromLatin1(statement)))
                return rollBack(query.lastError());
        }
        if (!query.exec(QStringLiteral("PRAGMA user_version = %1").arg(version)))
            return rollBack(query.lastError());
    }
    if (!query.exec(QStringLiteral("COMMIT")))
        return rollBack(query.lastError());
    return true;
}

} // namespace

Migration migrate(QSqlDatabase &db, QSqlError *error)
{
    const int version = userVersion(db, error);
    if (version < 0)
        return Migration::Failed;
    if (version > SchemaVersion) {
        *error = QSqlError(QStringLiteral("the history was written by a newer version of the program"), QString(),
                           QSqlError::UnknownError);
        return Migration::Newer;
    }
    if (version < 1 && !runStep(db, Version1, 1, error))
        return Migration::Failed;
    if (version < 2 && !runStep(db, Version2, 2, error))
        return Migration::Failed;
    if (version < 3 && !runStep(db, Version3, 3, error))
        return Migration::Failed;
    if (version < 4 && !runStep(db, Version4, 4, error))
        return Migration::Failed;
    if (version < 5 && !runStep(db, Version5, 5, error))
        return Migration::Failed;
    return Migration::Done;
}

} // namespace history

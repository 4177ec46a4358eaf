#include "history/schema.h"

#include <QSqlDatabase>
#include <QSqlError>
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
    " way TEXT NOT NULL,"       // drop, double-click, keyboard, skip
    " correct INTEGER NOT NULL,"
    " attempt INTEGER NOT NULL," // 1 for the first answer to a showing
    " ms_shown INTEGER NOT NULL)",
}};

// Version 2: the score as a number for the chart, and the indexes the
// progress window reads by.
const std::array<const char *, 4> Version2 = {{
    "ALTER TABLE games ADD COLUMN score_hundredths INTEGER",
    "UPDATE games SET score_hundredths = CAST(round(CAST(score AS REAL) * 100) AS INTEGER)"
    " WHERE score IS NOT NULL AND score <> ''",
    "CREATE INDEX answers_by_player ON answers(player_id, picture, attempt, correct, answered)",
    "CREATE INDEX games_by_player ON games(player_id, finished, ended)",
}};

template<size_t N>
bool runStep(QSqlDatabase &db, const std::array<const char *, N> &statements, int version, QString *error)
{
    if (!db.transaction()) {
        *error = db.lastError().text();
        return false;
    }
    QSqlQuery query(db);
    for (const char *statement : statements) {
        if (!query.exec(QString::fromLatin1(statement))) {
            *error = query.lastError().text();
            db.rollback();
            return false;
        }
    }
    if (!query.exec(QStringLiteral("PRAGMA user_version = %1").arg(version)) || !db.commit()) {
        *error = db.lastError().text();
        db.rollback();
        return false;
    }
    return true;
}

} // namespace

Migration migrate(QSqlDatabase &db, QString *error)
{
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("PRAGMA user_version")) || !query.next()) {
        *error = query.lastError().text();
        return Migration::Failed;
    }
    const int version = query.value(0).toInt();
    query.finish();
    if (version > SchemaVersion) {
        *error = QStringLiteral("the history was written by a newer version of the program");
        return Migration::Newer;
    }
    if (version < 1 && !runStep(db, Version1, 1, error))
        return Migration::Failed;
    if (version < 2 && !runStep(db, Version2, 2, error))
        return Migration::Failed;
    return Migration::Done;
}

} // namespace history

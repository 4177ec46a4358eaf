#pragma once

#include "sets/set.h"

#include <QList>
#include <QString>

class QSqlDatabase;

namespace history {

class History;

struct AnimalProgress {
    QString entryId;       // the entry of its set
    int picture = 0;       // its number in the set when last shown
    QString name;          // the right name as last shown
    int shown = 0;         // showings that had an answer or a skip
    int rightFirst = 0;    // showings whose first answer was right
    QString mixedUpWith;   // the wrong name chosen most often for it; empty if none
    int mixedUpCount = 0;
    qint64 lastSeen = 0;   // ms since the epoch, UTC

    int missed() const { return shown - rightFirst; }
    // Share of showings named right at the first try, 0 to 100.
    double firstTryPercent() const { return shown > 0 ? 100.0 * rightFirst / shown : 0; }
};

// How the totals name a set: '' for the farm animals, as their rows from
// before there were sets have no set.
QString setKey(const QString &setId);

// One row per picture of the set that the player has met, the most often
// missed first. A read that fails gives what came before, and the reason
// in *error.
QList<AnimalProgress> animalProgress(const QSqlDatabase &db, qint64 player, const QString &setId,
                                     QString *error = nullptr);
QList<AnimalProgress> animalProgress(History &history, qint64 player,
                                     const QString &setId = QString::fromLatin1(sets::BuiltInId));

// One finished game for the chart. Every game has this figure, also one
// answered only by double-clicks, which has no score.
struct GameFirstTries {
    qint64 ended = 0;   // ms since the epoch, UTC
    int animals = 0;    // animals named in the game
    int rightFirst = 0; // of them, named right at their first try (a skip is no try)
    // Share of the animals named right at the first try, 0 to 100.
    double percent() const { return animals > 0 ? 100.0 * rightFirst / animals : 0; }
};

// Every finished game of the player with the set, oldest first.
QList<GameFirstTries> finishedGames(const QSqlDatabase &db, qint64 player, const QString &setId,
                                    QString *error = nullptr);
QList<GameFirstTries> finishedGames(History &history, qint64 player,
                                    const QString &setId = QString::fromLatin1(sets::BuiltInId));

// What the progress window shows of one player.
struct ProgressData {
    QList<AnimalProgress> animals;
    QList<GameFirstTries> games;
    QString error; // empty: read whole
};

// Both, through a read-only connection of its own to the file, on the
// calling thread (a worker's: the window never waits for the file). A
// player the file does not have yet has no rows.
ProgressData readProgress(const QString &path, const QString &player,
                          const QString &setId = QString::fromLatin1(sets::BuiltInId));

} // namespace history

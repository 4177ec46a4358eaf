/*
 * Reads one player's progress with a picture set from the history's running totals: one row per
 * animal with its most frequent wrong name, and one first-try figure per finished game.
 * readProgress opens its own Reading, looks up the player's id, then runs both reads on that
 * connection, each filtered by setKey. The History overloads return empty lists while the history
 * is closed. Every read reports through whole(), which keeps only the first error, so one string
 * can collect the failures of several reads.
 */
#include "history/progress.h"

#include "history/history.h"
#include "history/reading.h"

#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>

namespace history {

namespace {

// True when the query went to its end; the reason otherwise.
bool whole(const QSqlQuery &query, QString *error)
{
    if (!query.lastError().isValid())
        return true;
    // The pointer may be null, and an error already there is kept, so the first failure of several
    // reads is the one reported.
    if (error && error->isEmpty())
        *error = query.lastError().text();
    return false;
}

} // namespace

QString setKey(const QString &setId)
{
    return setId == QLatin1String(sets::BuiltInId) ? QStringLiteral("") : setId;
}

QList<AnimalProgress> animalProgress(History &history, qint64 player, const QString &setId)
{
    return history.isOpen() ? animalProgress(history.database(), player, setId) : QList<AnimalProgress>();
}

QList<GameFirstTries> finishedGames(History &history, qint64 player, const QString &setId)
{
    return history.isOpen() ? finishedGames(history.database(), player, setId) : QList<GameFirstTries>();
}

ProgressData readProgress(const QString &path, const QString &player, const QString &setId)
{
    ProgressData data;
    Reading reading(path);
    if (!reading.open(&data.error))
        return data;
    const std::optional<qint64> id = reading.playerId(player, &data.error);
    if (!id)
        return data;
    data.animals = animalProgress(reading.database(), *id, setId, &data.error);
    // Games are still read after the animal read failed; the reason already in data.error stays.
    data.games = finishedGames(reading.database(), *id, setId, &data.error);
    return data;
}

QList<AnimalProgress> animalProgress(const QSqlDatabase &db, qint64 player, const QString &setId, QString *error)
{
    QList<AnimalProgress> rows;
    // Maps an entry key to its index in rows, so each mixup finds its animal directly; the indexes
    // stay valid because sorting happens only after both queries.
    QHash<QString, qsizetype> byEntry;

    QSqlQuery query(db);
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT picture, shown, right_first, last_seen, last_name, entry_key FROM animal_totals"
                                 " WHERE player_id = :player AND set_key = :set"));
    query.bindValue(QStringLiteral(":player"), player);
    query.bindValue(QStringLiteral(":set"), setKey(setId));
    if (!query.exec()) {
        whole(query, error);
        return rows;
    }
    while (query.next()) {
        AnimalProgress row;
        row.picture = query.value(0).toInt();
        row.shown = query.value(1).toInt();
        row.rightFirst = query.value(2).toInt();
        row.lastSeen = query.value(3).toLongLong();
        row.name = query.value(4).toString();
        row.entryId = query.value(5).toString();
        byEntry.insert(row.entryId, rows.size());
        rows.append(row);
    }
    // A failure while stepping keeps the rows read so far.
    whole(query, error);

    query.prepare(QStringLiteral(
        "SELECT entry_key, chosen_name, times FROM mixups WHERE player_id = :player AND set_key = :set"));
    query.bindValue(QStringLiteral(":player"), player);
    query.bindValue(QStringLiteral(":set"), setKey(setId));
    // If this query fails, every row keeps an empty mixedUpWith and a count of 0, and the reason
    // is recorded below.
    if (query.exec()) {
        while (query.next()) {
            const auto found = byEntry.constFind(query.value(0).toString());
            // Mixups for entries that have no totals row are dropped.
            if (found == byEntry.cend())
                continue;
            AnimalProgress &row = rows[*found];
            const QString name = query.value(1).toString();
            const int count = query.value(2).toInt();
            // Ties go to the name first in the alphabet, so the table does not flicker.
            if (count > row.mixedUpCount || (count == row.mixedUpCount && name < row.mixedUpWith)) {
                row.mixedUpWith = name;
                row.mixedUpCount = count;
            }
        }
    }
    whole(query, error);

    // Most missed first, then the lower first-try share, then the picture number: with 3 misses
    // each, 2 of 5 right (40%) comes before 7 of 10 (70%).
    std::sort(rows.begin(), rows.end(), [](const AnimalProgress &a, const AnimalProgress &b) {
        if (a.missed() != b.missed())
            return a.missed() > b.missed();
        if (a.firstTryPercent() != b.firstTryPercent())
            return a.firstTryPercent() < b.firstTryPercent();
        return a.picture < b.picture;
    });
    return rows;
}

QList<GameFirstTries> finishedGames(const QSqlDatabase &db, qint64 player, const QString &setId, QString *error)
{
    QList<GameFirstTries> games;
    QSqlQuery query(db);
    query.setForwardOnly(true);
    // The totals are kept per game as answers come in (see the schema), so
    // this reads one row per game however many answers there are.
    query.prepare(QStringLiteral(
        "SELECT g.ended, t.animals, t.right_first FROM games g JOIN game_totals t ON t.game_id = g.id"
        " WHERE g.player_id = :player AND g.finished = 1 AND coalesce(g.set_id, '') = :set ORDER BY g.ended, g.id"));
    query.bindValue(QStringLiteral(":player"), player);
    // The coalesce in the query reads a game whose set_id is NULL as set '', which is the key
    // setKey gives for the built-in set.
    query.bindValue(QStringLiteral(":set"), setKey(setId));
    if (!query.exec()) {
        whole(query, error);
        return games;
    }
    while (query.next())
        games.append({query.value(0).toLongLong(), query.value(1).toInt(), query.value(2).toInt()});
    whole(query, error);
    return games;
}

} // namespace history

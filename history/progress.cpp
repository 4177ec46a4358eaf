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
    if (error && error->isEmpty())
        *error = query.lastError().text();
    return false;
}

} // namespace

QList<AnimalProgress> animalProgress(History &history, qint64 player)
{
    return history.isOpen() ? animalProgress(history.database(), player) : QList<AnimalProgress>();
}

QList<GameFirstTries> finishedGames(History &history, qint64 player)
{
    return history.isOpen() ? finishedGames(history.database(), player) : QList<GameFirstTries>();
}

ProgressData readProgress(const QString &path, const QString &player)
{
    ProgressData data;
    Reading reading(path);
    if (!reading.open(&data.error))
        return data;
    const std::optional<qint64> id = reading.playerId(player, &data.error);
    if (!id)
        return data;
    data.animals = animalProgress(reading.database(), *id, &data.error);
    data.games = finishedGames(reading.database(), *id, &data.error);
    return data;
}

QList<AnimalProgress> animalProgress(const QSqlDatabase &db, qint64 player, QString *error)
{
    QList<AnimalProgress> rows;
    QHash<int, qsizetype> byPicture;

    QSqlQuery query(db);
    query.setForwardOnly(true);
    query.prepare(QStringLiteral(
        "SELECT picture, shown, right_first, last_seen, last_name FROM animal_totals WHERE player_id = :player"));
    query.bindValue(QStringLiteral(":player"), player);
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
        byPicture.insert(row.picture, rows.size());
        rows.append(row);
    }
    whole(query, error);

    query.prepare(QStringLiteral("SELECT picture, chosen_name, times FROM mixups WHERE player_id = :player"));
    query.bindValue(QStringLiteral(":player"), player);
    if (query.exec()) {
        while (query.next()) {
            const auto found = byPicture.constFind(query.value(0).toInt());
            if (found == byPicture.cend())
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

    std::sort(rows.begin(), rows.end(), [](const AnimalProgress &a, const AnimalProgress &b) {
        if (a.missed() != b.missed())
            return a.missed() > b.missed();
        if (a.firstTryPercent() != b.firstTryPercent())
            return a.firstTryPercent() < b.firstTryPercent();
        return a.picture < b.picture;
    });
    return rows;
}

QList<GameFirstTries> finishedGames(const QSqlDatabase &db, qint64 player, QString *error)
{
    QList<GameFirstTries> games;
    QSqlQuery query(db);
    query.setForwardOnly(true);
    // The totals are kept per game as answers come in (see the schema), so
    // this reads one row per game however many answers there are.
    query.prepare(QStringLiteral(
        "SELECT g.ended, t.animals, t.right_first FROM games g JOIN game_totals t ON t.game_id = g.id"
        " WHERE g.player_id = :player AND g.finished = 1 ORDER BY g.ended, g.id"));
    query.bindValue(QStringLiteral(":player"), player);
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

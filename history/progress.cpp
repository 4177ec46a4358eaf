#include "history/progress.h"

#include "history/history.h"

#include <QHash>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>

namespace history {

QList<AnimalProgress> animalProgress(History &history, qint64 player)
{
    QList<AnimalProgress> rows;
    if (!history.isOpen())
        return rows;
    QHash<int, qsizetype> byPicture;

    QSqlQuery query(history.database());
    query.setForwardOnly(true);
    query.prepare(QStringLiteral(
        "SELECT picture, shown, right_first, last_seen, last_name FROM animal_totals WHERE player_id = :player"));
    query.bindValue(QStringLiteral(":player"), player);
    if (!query.exec())
        return rows;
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

    std::sort(rows.begin(), rows.end(), [](const AnimalProgress &a, const AnimalProgress &b) {
        if (a.missed() != b.missed())
            return a.missed() > b.missed();
        if (a.firstTryPercent() != b.firstTryPercent())
            return a.firstTryPercent() < b.firstTryPercent();
        return a.picture < b.picture;
    });
    return rows;
}

QList<GameScore> finishedScores(History &history, qint64 player)
{
    QList<GameScore> scores;
    if (!history.isOpen())
        return scores;
    QSqlQuery query(history.database());
    query.setForwardOnly(true);
    query.prepare(QStringLiteral(
        "SELECT ended, score_hundredths FROM games"
        " WHERE player_id = :player AND finished = 1 AND score_hundredths IS NOT NULL ORDER BY ended"));
    query.bindValue(QStringLiteral(":player"), player);
    if (!query.exec())
        return scores;
    while (query.next())
        scores.append({query.value(0).toLongLong(), query.value(1).toLongLong() / 100.0});
    return scores;
}

} // namespace history

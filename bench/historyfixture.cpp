/*
 * Fills a History with one player and a repeatable run of games and answers, spread evenly over
 * the last two years, for benchmarks that read a large history. A generator with a fixed seed
 * picks each picture, whether the answer is right and the way it was given. Each game is started,
 * given its answers and then ended with totals counted from those answers. All of this happens
 * between one transaction's begin and commit.
 */
#include "historyfixture.h"

#include "history/history.h"
#include "names/tables.h"

#include <QDateTime>
#include <QString>

#include <random>

namespace bench {

long long writeLongHistory(history::History &history, const char *name, int games, int answersPerGame)
{
    const auto player = history.addPlayer(QString::fromUtf8(name), QDateTime::currentMSecsSinceEpoch());
    // No player id means nothing can be written, so the caller gets -1 instead.
    if (!player)
        return -1;
    const auto &names = names::builtInNames(names::Language::English);
    // The fixed seed makes every run write the same history.
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> picture(1, 20);
    std::uniform_real_distribution<double> chance(0, 1);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const qint64 span = 2LL * 365 * 24 * 3600 * 1000;

    QSqlDatabase db = history.database();
    db.transaction();
    for (int g = 0; g < games; ++g) {
        // Game start times are evenly spaced from two years ago up to now. With 10000 games, each
        // starts span / 10000 = 6,307,200 ms (about 1.75 h) after the one before.
        const qint64 started = now - span + span * g / games;
        const auto game = history.startGame(*player, started, QStringLiteral("English"), 3);
        int shots = 0, mistakes = 0;
        int attempt = 0;
        int shown = 0;
        for (int a = 0; a < answersPerGame; ++a) {
            history::StoredAnswer answer;
            answer.answered = started + a * 4000;
            answer.language = QStringLiteral("English");
            answer.cardCount = 3;
            // A wrong answer leaves the same animal on show.
            if (attempt == 0)
                shown = picture(random);
            const int p = shown;
            answer.picture = p;
            // Pictures 1 to 20 map to name indexes 0 to 19, so the list must hold at least 20
            // names.
            answer.rightName = names.at(static_cast<size_t>(p - 1));
            // Some animals are harder: the goose is called a duck, and so on.
            const bool right = chance(random) > (p % 5 == 2 ? 0.5 : 0.15);
            // A wrong answer gives the next picture's name, wrapping around: picture 3 gets index
            // 3, the name of picture 4, and picture 20 gets index 0, the name of picture 1.
            answer.chosenName = right ? answer.rightName : names.at(static_cast<size_t>(p % 20));
            answer.way = chance(random) < 0.7 ? QStringLiteral("drop") : QStringLiteral("double-click");
            answer.correct = right;
            // Counts the tries at the shown picture: 1 for a first answer, 2 after one mistake,
            // and so on. The count returns to 0 after a right answer, so the next answer draws a
            // new picture.
            answer.attempt = ++attempt;
            answer.msShown = 1500 + static_cast<qint64>(chance(random) * 4000);
            history.addAnswer(*player, game, answer);
            ++shots;
            mistakes += right ? 0 : 1;
            if (right)
                attempt = 0;
        }
        history::StoredGameEnd end;
        end.ended = started + answersPerGame * 4000;
        end.shots = shots;
        end.mistakes = mistakes;
        // For example, 200 answers with 30 mistakes give 170 × 10000 / 200 = 8500, stored as
        // hundredths and shown as "85".
        end.scoreHundredths = (shots - mistakes) * 10000LL / shots;
        end.score = QString::number(*end.scoreHundredths / 100.0);
        // Every tenth game, starting with the first, is stored as unfinished.
        end.finished = g % 10 != 0;
        history.endGame(*game, end);
    }
    db.commit();
    return *player;
}

} // namespace bench

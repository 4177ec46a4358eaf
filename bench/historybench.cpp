/*
 * Times the answer history against a long history for one player in a temporary folder.
 * measureHistory writes the fixture first, then records answers through a Keeper with silent
 * dialogs, then opens the progress window several times and waits for its chart to paint. Here it
 * fills fixtureSeconds, games, answers, recordMs, openColdMs and openWarmMs.
 */
#include "historybench.h"

#include "clock.h"
#include "historyfixture.h"

#include "history/keeper.h"
#include "qt/progresswindow.h"
#include "ui/platform.h"

#include <QApplication>
#include <QAbstractScrollArea>
#include <QEvent>
#include <QTemporaryDir>

#include <cstdio>

namespace bench {

namespace {

class SilentDialogs : public ui::Dialogs {
public:
    // Keeper messages go to stderr, so a problem in the history shows up without a window.
    void message(const QString &text, const QString &) override
    {
        std::fprintf(stderr, "history message: %s\n", qPrintable(text));
    }
    QString input(const QString &, const QString &) override { return {}; }
    void popup(ui::MenuId) override {}
};

// Notes the first paint of a widget.
class PaintWatch : public QObject {
public:
    bool painted = false;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            painted = true;
        return false;
    }
};

double msSince(long long startNs)
{
    return static_cast<double>(monotonicNs() - startNs) / 1e6;
}

// Times from constructing the window to the first paint event of the chart. When the chart is a
// scroll area, the watch goes on its viewport, where the chart's content is painted.
double openProgress(history::History &history, long long player)
{
    PaintWatch watch;
    const long long start = monotonicNs();
    auto *window = new ui::qt::ProgressWindow(history, player, QStringLiteral("Mia"));
    auto *chart = qobject_cast<QAbstractScrollArea *>(window->chart());
    (chart ? chart->viewport() : window->chart())->installEventFilter(&watch);
    window->show();
    // Polls the event loop in slices of up to 5 ms until the paint arrives.
    while (!watch.painted)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    const double ms = msSince(start);
    // Close, event processing and deferred deletes ensure each opening is torn down before the
    // next one is timed.
    window->close(); // deletes itself
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return ms;
}

} // namespace

HistoryTimes measureHistory(int games, int answers, int recordRuns, int openRuns)
{
    HistoryTimes times;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.sqlite"));
    long long player = -1;
    {
        history::History fixture(path);
        fixture.open();
        const long long start = monotonicNs();
        // Answers per game are rounded down: 1000 answers over 3 games write 333 each, so
        // times.answers is 999.
        player = writeLongHistory(fixture, "Mia", games, answers / games);
        times.fixtureSeconds = msSince(start) / 1000;
        times.games = games;
        times.answers = answers / games * games;
    }

    SilentDialogs dialogs;
    history::Keeper keeper(path, dialogs);
    keeper.open();
    keeper.choose(player);
    keeper.gameStarted({QStringLiteral("English"), 3, QStringLiteral("farm-animals")});
    keeper.store();
    ui::AnswerEvent answer{QStringLiteral("English"), 3, 7, QStringLiteral("Goose"), QStringLiteral("Duck"),
                           ui::AnswerWay::Drop, false, QStringLiteral("farm-animals"), QStringLiteral("7")};
    // The first 20 passes are not kept.
    for (int i = -20; i < recordRuns; ++i) { // a few to warm up
        keeper.animalShown();
        const long long start = monotonicNs();
        keeper.answered(answer);
        keeper.store();
        if (i >= 0)
            times.recordMs.push_back(msSince(start));
    }
    keeper.gameEnded({1, 1, QStringLiteral("0"), false, 0});
    keeper.store();

    // The first opening is timed on its own as the cold case; openRuns later openings follow.
    times.openColdMs.push_back(openProgress(keeper.history(), player));
    for (int i = 0; i < openRuns; ++i)
        times.openWarmMs.push_back(openProgress(keeper.history(), player));
    return times;
}

} // namespace bench

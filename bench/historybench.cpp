#include "historybench.h"

#include "clock.h"
#include "historyfixture.h"

#include "history/history.h"
#include "history/keeper.h"
#include "history/progress.h"
#include "qt/progresswindow.h"
#include "ui/platform.h"

#include <QApplication>
#include <QAbstractScrollArea>
#include <QEvent>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>

#include <cstdio>

namespace bench {

namespace {

class SilentDialogs : public ui::Dialogs {
public:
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

// From the request to the window's first paint: the reading (which the
// program does on a worker thread) and the window.
double openProgress(const QString &path)
{
    PaintWatch watch;
    const long long start = monotonicNs();
    const history::ProgressData data = history::readProgress(path, QStringLiteral("Mia"));
    auto *window = new ui::qt::ProgressWindow(data, QStringLiteral("Mia"));
    auto *chart = qobject_cast<QAbstractScrollArea *>(window->chart());
    (chart ? chart->viewport() : window->chart())->installEventFilter(&watch);
    window->show();
    while (!watch.painted)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    const double ms = msSince(start);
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
    {
        history::History fixture(path);
        fixture.open();
        const long long start = monotonicNs();
        if (writeLongHistory(fixture, "Mia", games, answers / games) < 0)
            std::fprintf(stderr, "the history fixture could not be written\n");
        times.fixtureSeconds = msSince(start) / 1000;
        times.games = games;
        times.answers = answers / games * games;
    }

    times.fileMiB = static_cast<double>(QFileInfo(path).size()) / (1024.0 * 1024.0);
    // What opening the file costs on the writer's thread, the check first.
    for (int i = 0; i < 5; ++i) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench-check"));
        db.setDatabaseName(path);
        db.open();
        {
            QSqlQuery query(db);
            const long long start = monotonicNs();
            query.exec(QStringLiteral("PRAGMA quick_check(1)"));
            const bool ok = query.next() && query.value(0).toString() == QLatin1String("ok");
            times.quickCheckMs.push_back(msSince(start));
            if (!ok)
                std::fprintf(stderr, "quick_check did not say ok\n");
        }
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("bench-check"));
        history::History history(path);
        const long long start = monotonicNs();
        history.open();
        times.historyOpenMs.push_back(msSince(start));
    }

    SilentDialogs dialogs;
    history::Keeper keeper(path, dialogs);
    keeper.open();
    keeper.waitForWriter();
    keeper.choose(QStringLiteral("Mia"));
    keeper.gameStarted({QStringLiteral("English"), 3, QStringLiteral("farm-animals")});
    keeper.store();
    ui::AnswerEvent answer{QStringLiteral("English"), 3, 7, QStringLiteral("Goose"), QStringLiteral("Duck"),
                           ui::AnswerWay::Drop, false, QStringLiteral("farm-animals"), QStringLiteral("7")};
    for (int i = -20; i < recordRuns; ++i) { // a few to warm up
        keeper.animalShown();
        const long long start = monotonicNs();
        keeper.answered(answer);
        keeper.store();
        if (i >= 0)
            times.recordMs.push_back(msSince(start));
    }
    keeper.waitForWriter();
    for (int run = 0; run < 10; ++run) {
        const long long start = monotonicNs();
        for (int i = 0; i < 100; ++i) {
            keeper.animalShown();
            keeper.answered(answer);
            keeper.store();
        }
        keeper.waitForWriter();
        times.writtenMs.push_back(msSince(start));
    }
    keeper.gameEnded({1, 1, QStringLiteral("0"), false, 0});
    keeper.waitForWriter();

    times.openColdMs.push_back(openProgress(path));
    for (int i = 0; i < openRuns; ++i)
        times.openWarmMs.push_back(openProgress(path));
    return times;
}

} // namespace bench

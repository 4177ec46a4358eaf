/*
 * Times the quiz window inside this process: showing animals, dragging the selected card, the
 * card's pulse animation, and the cost of sitting idle. Input is sent as synthetic mouse events
 * through sendEvent, so each handler has run by the time the call returns. Paints are then
 * flushed, either only the pending ones or a forced repaint of the whole window. Each measurement
 * installs an EventCounter event filter for its own scope, which counts paints and, when watching
 * the application, every delivered event. Wall time comes from monotonicNs; CPU time comes from
 * getrusage, the process CPU clock and each thread's clock found under /proc/self/task.
 */
#include "inprocess.h"

#include "clock.h"

#include "game/feedback.h"
#include "game/showing.h"
#include "qt/quizwindow.h"

#include <QApplication>
#include <QEventLoop>
#include <QMetaEnum>
#include <QMouseEvent>
#include <QTimer>

#include <sys/resource.h>

#include <cxxabi.h>
#include <typeinfo>
#include <time.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>

namespace bench {

namespace {

double msBetween(long long from, long long to)
{
    // Converts nanoseconds to milliseconds: 1,500,000 ns gives 1.5.
    return static_cast<double>(to - from) / 1e6;
}

std::string typeName(QEvent::Type type)
{
    const char *name = QMetaEnum::fromType<QEvent::Type>().valueToKey(type);
    // Event types unknown to the meta enum, such as custom ones, are reported by their number.
    return name ? name : std::to_string(type);
}

// The dynamic type, also of Qt's private classes that have no meta-object of their own.
std::string className(QObject *object)
{
    int status = 0;
    char *name = abi::__cxa_demangle(typeid(*object).name(), nullptr, nullptr, &status);
    // Status 0 means the demangling worked; otherwise the meta-object's class name is used. free
    // accepts the null returned on failure.
    std::string result = status == 0 && name ? name : object->metaObject()->className();
    std::free(name);
    return result;
}

// Counts the paint events one widget receives, or all events of the
// application when watching qApp.
class EventCounter : public QObject {
public:
    // Counting lasts exactly as long as the object does: the destructor removes the filter, so the
    // counter must be destroyed before the watched object.
    explicit EventCounter(QObject *watched)
        : m_watched(watched)
    {
        watched->installEventFilter(this);
    }
    ~EventCounter() override { m_watched->removeEventFilter(this); }

    int paints = 0;
    int events = 0;
    std::vector<long long> paintTimes;
    // Only filled when watching qApp, because only an application filter sees the events of every
    // object.
    std::map<std::string, int> kinds; // "receiver class/event type" for an idle report

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        ++events;
        if (m_watched == qApp)
            ++kinds[className(watched) + "/" + typeName(event->type())];
        if (event->type() == QEvent::Paint && (watched == m_watched || m_watched == qApp)) {
            ++paints;
            paintTimes.push_back(monotonicNs());
        }
        // Returning false lets every event reach its receiver unchanged, so measuring does not
        // alter behaviour.
        return false;
    }

private:
    QObject *m_watched;
};

QWidget *child(ui::qt::QuizWindow &window, const char *name)
{
    // Returns null if no widget has that object name; the callers use the result without checking.
    return window.findChild<QWidget *>(QString::fromLatin1(name));
}

void sendMouse(QWidget *target, QEvent::Type type, QPointF position, Qt::MouseButton button,
               Qt::MouseButtons buttons)
{
    // The global position is mapped from the target, so handlers that read either coordinate see
    // matching values.
    QMouseEvent event(type, position, target->mapToGlobal(position), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

// What the event loop does next after an input event: paint what changed.
void paintPending()
{
    // Delivers only the queued UpdateRequest events, which come from the update() calls made by
    // the move handler, and leaves all other posted work for later.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
}

// A point of the window's own background, away from every control.
QPointF backgroundPoint(QWidget *surface)
{
    // Scans rows from the bottom upward in 5-pixel steps, left to right, and returns the first
    // point with no child widget. Falls back to (1, 1) if every sampled point is covered.
    for (int y = surface->height() - 5; y > 0; y -= 5) {
        for (int x = 5; x < surface->width(); x += 5) {
            if (!surface->childAt(x, y))
                return {static_cast<qreal>(x), static_cast<qreal>(y)};
        }
    }
    return {1, 1};
}

// CPU time of each thread of this process, by "name (tid)", in ms. Linux
// gives every thread a CPU clock, addressed by its id.
std::map<std::string, double> threadCpuMs()
{
    std::map<std::string, double> times;
    const std::filesystem::path tasks("/proc/self/task");
    std::error_code error;
    // The error_code overload makes a missing /proc yield an empty map instead of throwing.
    for (const auto &entry : std::filesystem::directory_iterator(tasks, error)) {
        const std::string tid = entry.path().filename().string();
        std::ifstream commFile(entry.path() / "comm");
        std::string comm;
        std::getline(commFile, comm);
        // Builds the clock id of the thread's CPU clock from its tid, in the packed form Linux
        // uses for thread clocks.
        const clockid_t clock = static_cast<clockid_t>((~static_cast<unsigned>(std::stoi(tid)) << 3) | 6);
        timespec spent{};
        // A thread that has exited since the directory was listed makes the call fail, and it is
        // left out.
        if (clock_gettime(clock, &spent) == 0) {
            times[comm + " (" + tid + ")"] =
                static_cast<double>(spent.tv_sec) * 1e3 + static_cast<double>(spent.tv_nsec) / 1e6;
        }
    }
    return times;
}

} // namespace

void settle(int milliseconds)
{
    // A local loop stopped by a precise single-shot timer runs timers, posted events and paints
    // for the given time, just as the real event loop would.
    QEventLoop loop;
    QTimer::singleShot(milliseconds, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

ShowTimes timeShowAnimal(ui::qt::QuizWindow &window, int warmUp, int runs)
{
    game::Game &game = window.form1().game();
    ShowTimes times;
    // The animal already on show counts as seen, so only pictures not yet shown in this call are
    // timed as cold.
    std::set<int> seen{game.CurrentAnimal};
    for (int i = 0; i < warmUp + runs; ++i) {
        const long long start = monotonicNs();
        game::ShowAnimal(game);
        window.sync();
        window.repaint();
        const long long end = monotonicNs();
        // A first showing is recorded as cold even during the warm-up. Repeat showings are
        // recorded as warm only after the warm-up.
        if (seen.insert(game.CurrentAnimal).second)
            times.cold.push_back(msBetween(start, end));
        else if (i >= warmUp)
            times.warm.push_back(msBetween(start, end));
        // Flushes leftover queued work so it is not timed in the next run.
        QCoreApplication::processEvents();
    }
    return times;
}

DragTimes timeDragMoves(ui::qt::QuizWindow &window, int warmUp, int runs)
{
    QWidget *surface = child(window, "surface");
    QWidget *card = child(window, "Label1");
    DragTimes result;

    const QPointF centre = QRectF(card->rect()).center();
    // The press and release select the card before the drag starts.
    sendMouse(card, QEvent::MouseButtonPress, centre, Qt::LeftButton, Qt::LeftButton);
    sendMouse(card, QEvent::MouseButtonRelease, centre, Qt::LeftButton, Qt::NoButton);
    QCoreApplication::processEvents();

    const QPointF start = backgroundPoint(surface);
    sendMouse(surface, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    QCoreApplication::processEvents();

    EventCounter counter(card);
    // The card's corner sweeps over the picture and the background.
    const auto pointAt = [](int i) { return QPointF(40 + (i * 13) % 360, 40 + (i * 7) % 260); };
    int step = 0;
    // The changed-only pass runs first. The step counter runs on through both passes, so the
    // forced pass continues the path instead of repeating it.
    for (const bool forced : {false, true}) {
        std::vector<double> &times = forced ? result.forced : result.changedOnly;
        for (int i = 0; i < warmUp + runs; ++i, ++step) {
            const int before = counter.paints;
            const long long t0 = monotonicNs();
            sendMouse(surface, QEvent::MouseMove, pointAt(step), Qt::NoButton, Qt::LeftButton);
            if (forced) {
                // repaint() alone repaints the window's own pixels, not its
                // opaque children: invalidate the whole client area first.
                surface->update();
                window.repaint();
            }
            else
                paintPending();
            const long long t1 = monotonicNs();
            if (i >= warmUp) {
                times.push_back(msBetween(t0, t1));
                // Only the card's paints during timed moves are added to the total.
                result.cardFrames += counter.paints - before;
                ++result.moves;
            }
            QCoreApplication::processEvents();
        }
    }

    // Let go on the background, off the picture, so nothing is judged.
    sendMouse(surface, QEvent::MouseMove, start, Qt::NoButton, Qt::LeftButton);
    sendMouse(surface, QEvent::MouseButtonRelease, start, Qt::LeftButton, Qt::NoButton);
    QCoreApplication::processEvents();
    return result;
}

PulseRun timePulse(ui::qt::QuizWindow &window)
{
    game::Game &game = window.form1().game();
    // A DragLabel below 1 means no card is selected; clicking card 1 selects one, so the name
    // built below, such as "Label1", exists.
    if (game.DragLabel < 1) {
        window.form1().Label_Click(1);
        window.sync();
    }
    QWidget *card = child(window, QStringLiteral("Label%1").arg(game.DragLabel).toLatin1().constData());
    // Far enough from any earlier pause that the pulse is timed as a new animation.
    settle(300);

    PulseRun run;
    EventCounter counter(card);
    const long long start = monotonicNs();
    game::PulseLabel(game);
    const long long end = monotonicNs();
    // Converts ns to ms and then to s.
    run.seconds = msBetween(start, end) / 1e3;
    run.framesDuring = counter.paints;
    for (long long t : counter.paintTimes)
        run.frameOffsetsMs.push_back(msBetween(start, t));
    // The caller's handler ends with a sync; the event loop paints the restored size.
    window.sync();
    settle(200);
    // The counter keeps counting during the settle, so paints after the call are its total minus
    // those counted during it.
    run.framesAfter = counter.paints - run.framesDuring;
    run.residentKb = statusKb("VmRSS");
    return run;
}

IdleRun measureIdle(int milliseconds)
{
    // Watching qApp counts every event the application delivers, along with its receiver and type.
    EventCounter counter(qApp);
    // The readings are taken in mirror order before and after, so each pair of readings brackets
    // the settle and every reading taken inside it.
    const std::map<std::string, double> threadsBefore = threadCpuMs();
    rusage usageBefore{};
    getrusage(RUSAGE_SELF, &usageBefore);
    const double before = cpuMs();
    const double clockBefore = processCpuMs();
    settle(milliseconds);
    const double clockAfter = processCpuMs();
    const double after = cpuMs();
    rusage usageAfter{};
    getrusage(RUSAGE_SELF, &usageAfter);
    const std::map<std::string, double> threadsAfter = threadCpuMs();
    IdleRun run;
    for (const auto &[thread, ms] : threadsAfter) {
        const auto was = threadsBefore.find(thread);
        // A thread that started during the wait is counted from 0. A thread that ended has no
        // entry.
        run.threads[thread] = ms - (was == threadsBefore.end() ? 0 : was->second);
    }
    run.cpuMs = after - before;
    run.clockCpuMs = clockAfter - clockBefore;
    run.minorFaults = usageAfter.ru_minflt - usageBefore.ru_minflt;
    run.majorFaults = usageAfter.ru_majflt - usageBefore.ru_majflt;
    run.events = counter.events;
    run.paints = counter.paints;
    run.kinds = counter.kinds;
    return run;
}

} // namespace bench

// Linked into both start-up children, so that Strawmill (its own app/main.cpp)
// and the bare window are timed the same way without touching their main().
// Qt Widgets only: the bare window must not link anything of Strawmill's.
//
// It waits for the first paint of a main window's central widget and
// reports once that paint pass is over. An event filter sees the paint event
// before the widget draws; the rest of the window is painted and the backing
// store flushed to the X server in the same pass, so a zero timer started
// there fires after the pass, back in the event loop.
//
// With STRAWMILL_BENCH_STAY set it keeps the window open instead, so that
// the parent can watch it idle from outside.

#include "clock.h"

#include <QCoreApplication>
#include <QAction>
#include <QEvent>
#include <QMainWindow>
#include <QMouseEvent>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <string>

#include <unistd.h>

namespace {

// Before main(): dynamic linking and static start-up are over.
const double atStaticInit = bench::msSinceSpawn();

class FirstFrameProbe : public QObject {
public:
    using QObject::QObject;

    void mark(const char *name, double ms = bench::msSinceSpawn())
    {
        char text[64];
        std::snprintf(text, sizeof text, " %s=%.3f", name, ms);
        m_marks += text;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && !m_shown && qobject_cast<QMainWindow *>(watched)) {
            m_shown = true;
            mark("show");
        } else if (event->type() == QEvent::Paint && !m_painted && isCentralWidget(watched)) {
            m_painted = true;
            mark("paint-begins");
            auto *window = qobject_cast<QMainWindow *>(static_cast<QWidget *>(watched)->parentWidget());
            QTimer::singleShot(0, this, [this, window] {
                const double painted = bench::msSinceSpawn();
                if (std::getenv(bench::StayVariable)) {
                    alarm(0);
                    stay(window);
                    return;
                }
                std::printf("first-frame-ms=%.3f cpu-ms=%.3f peak-kb=%ld%s\n", painted, bench::cpuMs(),
                            bench::peakResidentKb(), m_marks.c_str());
                std::fflush(stdout);
                QCoreApplication::exit(0);
            });
        }
        return false;
    }

private:
    // Runs the chosen menu command and click, reports ready and from then on
    // does nothing at all: the parent watches this process from outside.
    void stay(QMainWindow *window)
    {
        QCoreApplication::instance()->removeEventFilter(this);
        if (const char *text = std::getenv(bench::TriggerVariable)) {
            for (QAction *action : window->findChildren<QAction *>()) {
                if (action->text() == QString::fromUtf8(text)) {
                    action->trigger();
                    break;
                }
            }
        }
        if (const char *name = std::getenv(bench::ClickVariable)) {
            if (QWidget *target = window->findChild<QWidget *>(QString::fromUtf8(name))) {
                const QPointF centre = QRectF(target->rect()).center();
                for (const auto type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
                    QMouseEvent event(type, centre, target->mapToGlobal(centre), Qt::LeftButton,
                                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                                      Qt::NoModifier);
                    QCoreApplication::sendEvent(target, &event);
                }
            }
        }
        std::printf("ready\n");
        std::fflush(stdout);
    }

    static bool isCentralWidget(QObject *object)
    {
        auto *widget = qobject_cast<QWidget *>(object);
        auto *window = widget ? qobject_cast<QMainWindow *>(widget->parentWidget()) : nullptr;
        return window && window->centralWidget() == widget;
    }

    bool m_shown = false;
    bool m_painted = false;
    std::string m_marks;
};

// Runs from the QCoreApplication constructor, before main() builds a window.
void installProbe()
{
    alarm(30); // a window that never paints must not hang the benchmark
    auto *probe = new FirstFrameProbe(QCoreApplication::instance());
    probe->mark("static-init", atStaticInit);
    probe->mark("app-init");
    QCoreApplication::instance()->installEventFilter(probe);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(installProbe)

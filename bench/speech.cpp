#include "speech.h"

#include "clock.h"

#include "qt/quizwindow.h"
#include "speech/audioplayer.h"
#include "speech/espeakspeaker.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMouseEvent>
#include <QTimer>
#include <QWindow>

#include <atomic>

namespace bench {

namespace {

constexpr int Patience = 3000;

void sendMouse(QWidget *target, QEvent::Type type, Qt::MouseButtons buttons)
{
    const QPointF position = QRectF(target->rect()).center();
    QMouseEvent event(type, position, target->mapToGlobal(position), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

// Runs the event loop until the signal comes or the patience runs out.
template<typename Signal>
bool waitFor(speech::EspeakSpeaker &speaker, Signal signal)
{
    QEventLoop loop;
    bool came = false;
    QObject::connect(&speaker, signal, &loop, [&] {
        came = true;
        loop.quit();
    });
    QTimer::singleShot(Patience, &loop, &QEventLoop::quit);
    loop.exec();
    return came;
}

// Runs the event loop until the audio thread has noted the time; the
// window's own signal for it may come a moment before or after.
bool waitUntilHanded(const std::atomic<long long> &handed)
{
    QElapsedTimer waited;
    waited.start();
    while (handed == 0 && waited.elapsed() < Patience) {
        QEventLoop loop;
        QTimer::singleShot(1, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return handed != 0;
}

void settle(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

SpeechTimes timeSpeech(int runs, int answers)
{
    auto owned = std::make_unique<speech::EspeakSpeaker>();
    speech::EspeakSpeaker &speaker = *owned;
    ui::qt::QuizParts parts;
    parts.speaker = std::move(owned);
    ui::qt::QuizWindow window(std::move(parts));
    window.show();
    for (int i = 0; i < 500 && !(window.windowHandle() && window.windowHandle()->isExposed()); ++i)
        settle(10);
    settle(300);
    window.action(ui::MenuId::Start)->trigger();
    settle(200);

    SpeechTimes result;
    auto *card = window.findChild<QWidget *>(QStringLiteral("Label1"));
    // Taken on the audio thread the moment the output has the samples, not
    // when the window hears of it.
    std::atomic<long long> handed = 0;
    QObject::connect(&speaker.player(), &speech::AudioPlayer::started, &speaker.player(),
                     [&] { handed = monotonicNs(); }, Qt::DirectConnection);
    for (int i = -1; i < runs; ++i) {
        handed = 0;
        sendMouse(card, QEvent::MouseButtonPress, Qt::LeftButton);
        const long long clicked = monotonicNs();
        sendMouse(card, QEvent::MouseButtonRelease, Qt::NoButton); // the click, and its word
        if (!waitUntilHanded(handed)) {
            ++result.unheard;
            continue;
        }
        const double ms = static_cast<double>(handed - clicked) / 1e6;
        if (i < 0)
            result.firstClickMs = ms;
        else
            result.clickToSample.push_back(ms);
        // A click a while after the last word, which has closed its output by then.
        waitFor(speaker, &speech::EspeakSpeaker::finished);
        settle(100);
    }

    game::Form1 &form1 = window.form1();
    for (int i = 0; i < answers && form1.game().AnimalList.size() > 1; ++i) {
        form1.Label_Click(1); // card 1 carries the right name
        window.sync();
        settle(300);
        const long long start = monotonicNs();
        form1.Label_DblClick(1);
        result.swellWithSpeech.push_back(static_cast<double>(monotonicNs() - start) / 1e9);
        window.sync();
        settle(300);
    }
    return result;
}

} // namespace bench

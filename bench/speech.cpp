#include "speech.h"

#include "clock.h"

#include "qt/quizwindow.h"
#include "speech/audioplayer.h"
#include "speech/espeakengine.h"
#include "speech/espeakspeaker.h"
#include "speech/wav.h"
#include "names/namelist.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QEventLoop>
#include <QMouseEvent>
#include <QThread>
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

void settle(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// Clicks card 1 runs times (once more first, untimed), each a while after
// the last word has ended; ms from the click to the output taking samples.
void timeClicks(ui::qt::QuizWindow &window, speech::EspeakSpeaker &speaker, int runs, std::vector<double> &times,
                double *firstMs, int &unheard)
{
    auto *card = window.findChild<QWidget *>(QStringLiteral("Label1"));
    // Taken on the audio thread the moment the output has the samples, not
    // when the window hears of it.
    std::atomic<long long> handed = 0;
    const QMetaObject::Connection taken = QObject::connect(
        &speaker.player(), &speech::AudioPlayer::started, &speaker.player(), [&] { handed = monotonicNs(); },
        Qt::DirectConnection);
    for (int i = -1; i < runs; ++i) {
        handed = 0;
        sendMouse(card, QEvent::MouseButtonPress, Qt::LeftButton);
        const long long clicked = monotonicNs();
        sendMouse(card, QEvent::MouseButtonRelease, Qt::NoButton); // the click, and its word
        if (!handed && !waitFor(speaker, &speech::EspeakSpeaker::samplesHandedOut)) {
            ++unheard;
            continue;
        }
        // The window may hear of the samples before the audio thread has
        // noted the time: it comes a moment later.
        for (int spin = 0; !handed && spin < 10000; ++spin)
            QThread::usleep(100);
        const double ms = static_cast<double>(handed - clicked) / 1e6;
        if (i < 0) {
            if (firstMs)
                *firstMs = ms;
        } else {
            times.push_back(ms);
        }
        // A click a while after the last word, which has closed its output by then.
        waitFor(speaker, &speech::EspeakSpeaker::finished);
        settle(100);
    }
    QObject::disconnect(taken);
}

void waitExposed(QWidget &window)
{
    window.show();
    for (int i = 0; i < 500 && !(window.windowHandle() && window.windowHandle()->isExposed()); ++i)
        settle(10);
    settle(300);
}

} // namespace

SpeechTimes timeSpeech(int runs, int answers)
{
    auto owned = std::make_unique<speech::EspeakSpeaker>();
    speech::EspeakSpeaker &speaker = *owned;
    ui::qt::QuizParts parts;
    parts.speaker = std::move(owned);
    ui::qt::QuizWindow window(std::move(parts));
    waitExposed(window);
    window.action(ui::MenuId::Start)->trigger();
    settle(200);

    SpeechTimes result;
    timeClicks(window, speaker, runs, result.clickToSample, &result.firstClickMs, result.unheard);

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

std::vector<double> timeRecordedSpeech(int runs, int *unheard)
{
    // A parent's recordings of the twenty English names: here espeak-ng's
    // own words, kept as the set editor keeps a take, in the folder the
    // window reads the farm animals' recordings from.
    QTemporaryDir data;
    const QString voices = data.filePath(QStringLiteral("voices"));
    QDir().mkpath(voices);
    speech::EspeakEngine &engine = speech::EspeakEngine::instance();
    std::vector<double> times;
    if (!engine.start(nullptr))
        return times;
    const QStringList names = names::builtInTable(names::Language::English);
    for (qsizetype i = 0; i < names.size(); ++i) {
        const auto rendering = engine.render(QStringLiteral("en-us"), names.at(i), [] { return false; });
        QFile file(QDir(voices).filePath(QStringLiteral("%1.en.wav").arg(i + 1)));
        if (!file.open(QIODevice::WriteOnly)
            || file.write(speech::encodeWav({rendering.samples, engine.sampleRate()})) <= 0)
            return times;
    }

    auto owned = std::make_unique<speech::EspeakSpeaker>();
    speech::EspeakSpeaker &speaker = *owned;
    ui::qt::QuizParts parts;
    parts.speaker = std::move(owned);
    parts.setsFolder = data.filePath(QStringLiteral("sets"));
    ui::qt::QuizWindow window(std::move(parts));
    waitExposed(window);
    window.action(ui::MenuId::Start)->trigger();
    settle(200);
    int missed = 0;
    timeClicks(window, speaker, runs, times, nullptr, missed);
    if (unheard)
        *unheard = missed;
    return times;
}

} // namespace bench

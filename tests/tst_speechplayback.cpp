// Words and sounds played through a PulseAudio server of the test's own, as
// the sink records them.
#include "support/soundserver.h"

#include "speech/espeakspeaker.h"
#include "speech/outputworker.h"
#include "speech/worker.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <optional>

#include <signal.h>

using ui::Sound;
using ui::Voice;

Q_DECLARE_METATYPE(Voice)
Q_DECLARE_METATYPE(std::optional<Sound>)

namespace {

// The streams that play into the server now, one line each.
QStringList playingStreams(const testing::SoundServer &server)
{
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"), {QStringLiteral("--server=") + server.address(), QStringLiteral("list"),
                                          QStringLiteral("short"), QStringLiteral("sink-inputs")});
    if (!pactl.waitForFinished(15000))
        return {QStringLiteral("pactl hung")};
    return QString::fromLocal8Bit(pactl.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Exactly what the speaker hands to the output for this request.
QByteArray rendered(const QString &text, Voice voice, std::optional<Sound> sound = std::nullopt)
{
    auto latest = std::make_shared<std::atomic<quint64>>(1);
    speech::SpeechWorker worker(latest);
    QSignalSpy spy(&worker, &speech::SpeechWorker::rendered);
    worker.render(1, text, voice, QLocale::c(), sound);
    return spy.isEmpty() ? QByteArray() : spy.at(0).at(1).toByteArray();
}

// The sink's monitor misses up to about 40 ms at the start of a stream.
constexpr int MonitorMisses = testing::SinkRecorder::SampleRate / 20;

} // namespace

class SpeechPlaybackTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(server.start(&error), qPrintable(error));
        link = std::make_unique<testing::SlowLink>(server);
        QVERIFY(link->listening());
        qputenv("PULSE_SERVER", link->address().toUtf8());
        qputenv("PULSE_CLIENTCONFIG", link->clientConfig().toUtf8());
    }

    // A word's ending is what tells "cow" from "cold": what the sink plays
    // runs to the end of each word and sound, as loud for as long as what was
    // rendered, and then the output closes. A busy server may take the
    // samples a moment late and play them that much later; the sound still
    // plays to its end.
    void everyWordAndSoundReachesTheSinkWhole_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<Voice>("voice");
        QTest::addColumn<std::optional<Sound>>("sound");
        QTest::addColumn<int>("serverBusyMs");
        const std::optional<Sound> none;
        QTest::newRow("English name") << "horse" << Voice::English << none << 0;
        QTest::newRow("English name, a busy server") << "horse" << Voice::English << none << 200;
        QTest::newRow("Italian name, a busy server") << "mucca" << Voice::Italian << none << 200;
        QTest::newRow("right answer, then its name")
            << "vaca" << Voice::RiverPlate << std::optional<Sound>(Sound::Right) << 0;
        QTest::newRow("wrong answer, a busy server")
            << "" << Voice::English << std::optional<Sound>(Sound::Wrong) << 200;
        QTest::newRow("end of a game") << "" << Voice::English << std::optional<Sound>(Sound::GameWon) << 0;
    }
    void everyWordAndSoundReachesTheSinkWhole()
    {
        QFETCH(QString, text);
        QFETCH(Voice, voice);
        QFETCH(std::optional<Sound>, sound);
        QFETCH(int, serverBusyMs);
        const QByteArray expected = rendered(text, voice, sound);
        QVERIFY(!expected.isEmpty());

        testing::SinkRecorder recorder(server);
        QVERIFY(recorder.started());
        QTRY_VERIFY(!recorder.samples().isEmpty()); // recording before it starts
        speech::EspeakSpeaker speaker;
        QSignalSpy finished(&speaker, &speech::EspeakSpeaker::finished);
        link->holdSamples(serverBusyMs);
        if (sound)
            speaker.play(*sound, text, voice);
        else
            speaker.say(text, voice);
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 5000);
        QTRY_COMPARE(playingStreams(server), QStringList());
        QTest::qWait(100);
        const QByteArray heard = recorder.samples();
        const int span = testing::loudSpan(heard);
        const int expectedSpan = testing::loudSpan(expected);
        QVERIFY2(span >= expectedSpan - MonitorMisses && span <= expectedSpan + MonitorMisses,
                 qPrintable(QStringLiteral("%1 of %2 samples from the first loud one to the last")
                                .arg(span)
                                .arg(expectedSpan)));
        QVERIFY2(testing::loudSamples(heard) >= testing::loudSamples(expected) - MonitorMisses,
                 qPrintable(QStringLiteral("%1 of %2 loud samples")
                                .arg(testing::loudSamples(heard))
                                .arg(testing::loudSamples(expected))));
    }

    // The second of two quick clicks is the only name heard from then on,
    // whether the first had begun or was still being made; once it has
    // played, the output is closed again, so an idle game holds no stream
    // open.
    void aNewWordCutsOffTheLastAndTheOutputClosesAfter_data()
    {
        QTest::addColumn<bool>("firstHeard");
        QTest::newRow("while the first plays") << true;
        QTest::newRow("before the first is heard") << false;
    }
    void aNewWordCutsOffTheLastAndTheOutputClosesAfter()
    {
        QFETCH(bool, firstHeard);
        const QByteArray second = rendered(QStringLiteral("mucca"), Voice::Italian);
        testing::SinkRecorder recorder(server);
        QVERIFY(recorder.started());
        QTRY_VERIFY(!recorder.samples().isEmpty()); // recording before the first word
        speech::EspeakSpeaker speaker;
        QSignalSpy handedOut(&speaker, &speech::EspeakSpeaker::samplesHandedOut);
        QSignalSpy finished(&speaker, &speech::EspeakSpeaker::finished);
        speaker.say(QStringLiteral("rooster"), Voice::English);
        if (firstHeard) {
            QTRY_COMPARE(handedOut.count(), 1);
            QCOMPARE(playingStreams(server).size(), 1);
            QTRY_VERIFY(testing::loudSamples(recorder.samples()) > 0);
        }
        const qsizetype cut = recorder.samples().size();
        speaker.say(QStringLiteral("mucca"), Voice::Italian);
        QTRY_COMPARE(handedOut.count(), firstHeard ? 2 : 1);
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 5000);
        QVERIFY(!speaker.playing());
        QTRY_COMPARE(playingStreams(server), QStringList());
        QTest::qWait(100);
        // From the second click on, the second word alone: at most what the
        // output still held of the first when it was cut off.
        const QByteArray after = recorder.samples().mid(cut);
        const int heard = testing::loudSpan(after);
        const int alone = testing::loudSpan(second);
        QVERIFY2(heard >= alone - MonitorMisses && heard <= alone + testing::SinkRecorder::SampleRate / 10,
                 qPrintable(QStringLiteral("%1 samples heard, the word alone %2").arg(heard).arg(alone)));
        QTest::qWait(500);
        QCOMPARE(finished.count(), 1); // the first word never ends on its own
    }

    // A server that stops answering under a word: the words asked meanwhile
    // are dropped, never heard late; one line says so. While the speaker
    // backs off, a word is dropped though the server answers again; once it
    // tries again, the words are heard.
    void aStalledServerIsLeftAloneForAWhileThenTriedAgain()
    {
        testing::SinkRecorder recorder(server);
        QVERIFY(recorder.started());
        QTRY_VERIFY(!recorder.samples().isEmpty());
        speech::EspeakSpeaker speaker;
        QSignalSpy finished(&speaker, &speech::EspeakSpeaker::finished);
        speaker.say(QStringLiteral("cow"), Voice::English);
        QTRY_VERIFY(testing::loudSamples(recorder.samples()) > 0);
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 5000);

        QTest::ignoreMessage(QtWarningMsg, "strawmill: the sound server does not answer; names are not spoken");
        QTest::failOnWarning(QRegularExpression(QStringLiteral("not spoken")));
        const auto pid = pid_t(server.processId());
        QCOMPARE(::kill(pid, SIGSTOP), 0);
        QElapsedTimer backingOff;
        backingOff.start();
        speaker.say(QStringLiteral("rooster"), Voice::English);
        QTest::qWait(300);
        speaker.say(QStringLiteral("mucca"), Voice::Italian);
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 3, 5000); // both given up
        QCOMPARE(::kill(pid, SIGCONT), 0);
        const qsizetype resumed = recorder.samples().size();
        speaker.say(QStringLiteral("vaca"), Voice::RiverPlate);
        QTest::qWait(1500);
        QCOMPARE(testing::loudSamples(recorder.samples().mid(resumed)), 0);

        // The back-off began when the server had had its patience.
        const auto backOff = speech::OutputWorker::ServerPatience + speech::OutputWorker::FirstBackOff;
        QTest::qWait(int(backOff.count() - backingOff.elapsed()) + 500);
        const qsizetype tried = recorder.samples().size();
        speaker.say(QStringLiteral("horse"), Voice::English);
        QTRY_VERIFY(testing::loudSamples(recorder.samples().mid(tried)) > testing::SinkRecorder::SampleRate / 10);
    }

private:
    testing::SoundServer server;
    std::unique_ptr<testing::SlowLink> link; // the speaker's way to the server, not the recorder's
};

QTEST_GUILESS_MAIN(SpeechPlaybackTest)
#include "tst_speechplayback.moc"

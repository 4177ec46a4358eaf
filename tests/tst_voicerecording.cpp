// Recording a word through a PulseAudio server of the test's own, whose
// default input is a source that plays a steady 440 Hz tone; muting that
// source stands for the silence before and after a word.
#include "support/soundserver.h"

#include "speech/voicerecorder.h"
#include "speech/voiceshaping.h"
#include "speech/wav.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <cmath>

namespace {

constexpr int Tone = 440;

int crossingsPerSecond(const speech::MonoPcm &pcm, size_t from, size_t to)
{
    int crossings = 0;
    for (size_t i = from + 1; i < to; ++i)
        crossings += (pcm.samples[i - 1] < 0) != (pcm.samples[i] < 0);
    return int(std::lround(crossings * double(pcm.sampleRate) / double(to - from)));
}

double rms(const speech::MonoPcm &pcm, size_t from, size_t to)
{
    double sum = 0;
    for (size_t i = from; i < to; ++i)
        sum += double(pcm.samples[i]) * pcm.samples[i];
    return std::sqrt(sum / double(to - from));
}

} // namespace

class VoiceRecordingTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        server.addSineSource(Tone);
        QString error;
        QVERIFY2(server.start(&error), qPrintable(error));
        qputenv("PULSE_SERVER", server.address().toUtf8());
    }

    void theDefaultInputIsFound()
    {
        speech::VoiceRecorder recorder;
        QSignalSpy checked(&recorder, &speech::VoiceRecorder::checked);
        recorder.check();
        QTRY_COMPARE(checked.count(), 1);
        QCOMPARE(checked.at(0).at(0).toString(), QString());
    }

    // Silence, tone, silence, until the take ends by itself: the file keeps
    // the tone alone, with a little room, at espeak-ng's loudness, and the
    // level meter showed both. The sine source hands out its sound in blocks
    // of two seconds (its fixed latency), from the moment the recording
    // connects, and a mute acts on the blocks made after it: unmuted at 1 s
    // and muted at 3 s, the second block is tone and the first and third
    // are silence.
    void aWordBetweenSilencesIsKeptAsItsTone()
    {
        QVERIFY(mute(true));
        speech::VoiceRecorder recorder;
        QSignalSpy levels(&recorder, &speech::VoiceRecorder::levelChanged);
        QSignalSpy finished(&recorder, &speech::VoiceRecorder::finished);
        QElapsedTimer recording;
        recording.start();
        recorder.start();
        QVERIFY(recorder.recording());
        QTest::qWait(1000);
        QVERIFY(mute(false));
        QTest::qWait(int(3000 - recording.elapsed()));
        QVERIFY(mute(true));
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 10000);
        QVERIFY(!recorder.recording());
        QVERIFY2(loudest(levels) > 0.05f && quietest(levels) < 0.01f,
                 qPrintable(QStringLiteral("%1 %2").arg(loudest(levels)).arg(quietest(levels))));

        const auto take = finished.at(0).at(0).value<ui::Take>();
        QVERIFY2(take.problem.isEmpty(), qPrintable(take.problem));
        QString error;
        const std::optional<speech::MonoPcm> pcm = speech::decodeWav(take.wav, &error);
        QVERIFY2(pcm, qPrintable(error));
        QCOMPARE(pcm->sampleRate, speech::VoiceSampleRate);
        QCOMPARE(take.seconds, pcm->seconds());
        QVERIFY2(pcm->seconds() > 1.9 && pcm->seconds() < 2.3, qPrintable(QString::number(pcm->seconds())));
        // The tone begins and ends within the room left around it.
        const auto rate = size_t(pcm->sampleRate);
        const std::vector<qint16> &samples = pcm->samples;
        QVERIFY(rms(*pcm, 0, rate / 20) > 1000);                               // the first 50 ms
        QVERIFY(rms(*pcm, samples.size() - rate / 10, samples.size()) < 50); // the last 100 ms
        QVERIFY(rms(*pcm, samples.size() - rate / 5, samples.size() - rate * 3 / 20) > 1000);
        expectTheTone(*pcm);
    }

    // With nobody stopping it, a take ends by itself after five seconds;
    // nothing in it is silence.
    void aTakeEndsByItselfAfterFiveSeconds()
    {
        QVERIFY(mute(false));
        speech::VoiceRecorder recorder;
        QSignalSpy finished(&recorder, &speech::VoiceRecorder::finished);
        recorder.start();
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 10000);
        const auto take = finished.at(0).at(0).value<ui::Take>();
        QVERIFY2(take.problem.isEmpty(), qPrintable(take.problem));
        const std::optional<speech::MonoPcm> pcm = speech::decodeWav(take.wav, nullptr);
        QVERIFY(pcm);
        QCOMPARE(pcm->samples.size(), size_t(5 * speech::VoiceSampleRate));
        expectTheTone(*pcm);
    }

    void stopEndsATakeAtOnce()
    {
        QVERIFY(mute(false));
        speech::VoiceRecorder recorder;
        QSignalSpy levels(&recorder, &speech::VoiceRecorder::levelChanged);
        QSignalSpy finished(&recorder, &speech::VoiceRecorder::finished);
        recorder.start();
        QTRY_VERIFY(!levels.isEmpty());
        QElapsedTimer stopping;
        stopping.start();
        recorder.stop();
        QTRY_COMPARE(finished.count(), 1);
        QVERIFY2(stopping.elapsed() < 1000, qPrintable(QString::number(stopping.elapsed())));
        const auto take = finished.at(0).at(0).value<ui::Take>();
        QVERIFY2(take.problem.isEmpty(), qPrintable(take.problem));
        QVERIFY2(take.seconds > 0 && take.seconds < 5, qPrintable(QString::number(take.seconds)));
    }

    void aSilentRecordingIsNotKept()
    {
        QVERIFY(mute(true));
        speech::VoiceRecorder recorder;
        QSignalSpy finished(&recorder, &speech::VoiceRecorder::finished);
        recorder.start();
        QTest::qWait(1000);
        recorder.stop();
        QTRY_COMPARE(finished.count(), 1);
        const auto take = finished.at(0).at(0).value<ui::Take>();
        QVERIFY(take.wav.isEmpty());
        QVERIFY(take.problem.startsWith(QStringLiteral("Nothing was heard")));
    }

private:
    static float loudest(const QSignalSpy &levels)
    {
        float value = 0;
        for (const QList<QVariant> &signal : levels)
            value = std::max(value, signal.at(0).toFloat());
        return value;
    }
    static float quietest(const QSignalSpy &levels)
    {
        float value = 1;
        for (const QList<QVariant> &signal : levels)
            value = std::min(value, signal.at(0).toFloat());
        return value;
    }

    // A 440 Hz tone at espeak-ng's loudness, in the middle of the take.
    static void expectTheTone(const speech::MonoPcm &pcm)
    {
        const size_t size = pcm.samples.size();
        const int pitch = crossingsPerSecond(pcm, size / 4, size * 3 / 4) / 2;
        QVERIFY2(std::abs(pitch - Tone) < Tone / 20, qPrintable(QString::number(pitch)));
        const double level = rms(pcm, size / 4, size * 3 / 4);
        QVERIFY2(std::abs(level - speech::TargetRms) < speech::TargetRms * 0.15, qPrintable(QString::number(level)));
    }

    bool mute(bool on)
    {
        QProcess pactl;
        pactl.start(QStringLiteral("pactl"), {QStringLiteral("--server=") + server.address(),
                                              QStringLiteral("set-source-mute"), server.sineSource(),
                                              on ? QStringLiteral("1") : QStringLiteral("0")});
        return pactl.waitForFinished(15000) && pactl.exitCode() == 0;
    }

    testing::SoundServer server;
};

QTEST_GUILESS_MAIN(VoiceRecordingTest)
#include "tst_voicerecording.moc"

// Words played through a PulseAudio server of the test's own.
#include "support/soundserver.h"

#include "speech/espeakspeaker.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTest>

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

} // namespace

class SpeechPlaybackTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(server.start(&error), qPrintable(error));
        qputenv("PULSE_SERVER", server.address().toUtf8());
    }

    // The second word cuts off the first; once it has played, the output is
    // closed again, so an idle game holds no stream open.
    void aNewWordCutsOffTheLastAndTheOutputClosesAfter()
    {
        testing::SinkRecorder recorder(server);
        QVERIFY(recorder.started());
        QTRY_VERIFY(!recorder.samples().isEmpty()); // recording before the first word
        speech::EspeakSpeaker speaker;
        QSignalSpy handedOut(&speaker, &speech::EspeakSpeaker::samplesHandedOut);
        QSignalSpy finished(&speaker, &speech::EspeakSpeaker::finished);
        speaker.say(QStringLiteral("rooster"), ui::Voice::English);
        QTRY_COMPARE(handedOut.count(), 1);
        QCOMPARE(playingStreams(server).size(), 1);
        speaker.say(QStringLiteral("mucca"), ui::Voice::Italian);
        QTRY_COMPARE(handedOut.count(), 2);
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 5000);
        QVERIFY(!speaker.playing());
        QTRY_COMPARE(playingStreams(server), QStringList());
        QVERIFY(testing::loudSamples(recorder.samples()) > testing::SinkRecorder::SampleRate / 10);
        QTest::qWait(500);
        QCOMPARE(finished.count(), 1); // the first word never ends on its own
    }

private:
    testing::SoundServer server;
};

QTEST_GUILESS_MAIN(SpeechPlaybackTest)
#include "tst_speechplayback.moc"

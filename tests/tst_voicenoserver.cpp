// Recording with no sound server at all: the recorder says why at once, and
// nothing waits for a server that never answers.
#include "speech/voicerecorder.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

class VoiceNoServerTest : public QObject {
    Q_OBJECT

private slots:
    void recordingSaysWhyAndNothingHangs()
    {
        QVERIFY(qEnvironmentVariable("PULSE_SERVER").contains(QStringLiteral("no-sound-server")));
        QElapsedTimer window;
        window.start();
        speech::VoiceRecorder recorder;
        QSignalSpy checked(&recorder, &speech::VoiceRecorder::checked);
        QSignalSpy finished(&recorder, &speech::VoiceRecorder::finished);
        recorder.check();
        recorder.start();
        // The calls only posted: the window went on at once.
        QVERIFY2(window.elapsed() < 100, qPrintable(QString::number(window.elapsed())));
        QTRY_COMPARE(checked.count(), 1);
        QCOMPARE(checked.at(0).at(0).toString(),
                 QStringLiteral("No sound system is running, so nothing can be recorded."));
        QTRY_COMPARE(finished.count(), 1);
        const auto take = finished.at(0).at(0).value<ui::Take>();
        QVERIFY(take.wav.isEmpty());
        QCOMPARE(take.problem, checked.at(0).at(0).toString());
        QVERIFY(take.unavailable);
        QVERIFY(!recorder.recording());
        recorder.stop(); // after the end: nothing to stop
    }
};

QTEST_GUILESS_MAIN(VoiceNoServerTest)
#include "tst_voicenoserver.moc"

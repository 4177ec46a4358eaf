// espeak-ng without its data: no word, one line, and the caller goes on.
#include "speech/espeakspeaker.h"
#include "speech/feedbacksounds.h"
#include "speech/worker.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

class SpeechNoDataTest : public QObject {
    Q_OBJECT

private slots:
    void missingDataIsOneLineAndSilence()
    {
        // Before espeak-ng starts in this process: it reads the variable then.
        QTemporaryDir empty;
        qputenv("ESPEAK_DATA_PATH", empty.path().toUtf8());
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(
                                               "^strawmill: espeak-ng could not start: .*; names are not spoken$")));
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
        auto latest = std::make_shared<std::atomic<quint64>>(1);
        speech::SpeechWorker worker(latest);
        QSignalSpy rendered(&worker, &speech::SpeechWorker::rendered);
        worker.render(1, QStringLiteral("cow"), ui::Voice::English, QLocale::c());
        latest->store(2);
        worker.render(2, QStringLiteral("mucca"), ui::Voice::Italian, QLocale::c());
        QCOMPARE(rendered.count(), 0);

        // The answers' sounds are the program's own: they still come, and a
        // right answer's sound comes without the pause before its name.
        latest->store(3);
        worker.render(3, QStringLiteral("mucca"), ui::Voice::Italian, QLocale::c(), ui::Sound::Right);
        QCOMPARE(rendered.count(), 1);
        const int rate = rendered.at(0).at(2).toInt();
        QCOMPARE(rendered.at(0).at(1).toByteArray(), speech::feedbackSound(ui::Sound::Right, rate).samples);
    }
};

QTEST_GUILESS_MAIN(SpeechNoDataTest)
#include "tst_speechnodata.moc"

// The speech module, loaded on the first word as the program does.
#include "qt/lazyspeaker.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Warnings collected by the handler; init clears them before each test.
QStringList warnings;

// Keeps only the text of warning-level messages; other messages are dropped.
void keepWarnings(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtWarningMsg)
        warnings.append(message);
}

} // namespace

class SpeechModuleTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        warnings.clear();
        qInstallMessageHandler(keepWarnings);
    }
    // Restores Qt's default handler after each test.
    void cleanup() { qInstallMessageHandler(nullptr); }

    // A module path that does not exist: two words and a stop must together produce one warning,
    // not one per call.
    void aMissingModuleLeavesTheGameSilentWithOneLine()
    {
        QTemporaryDir dir;
        ui::qt::LazySpeaker speaker({dir.filePath(QStringLiteral("strawmill-speech.so"))});
        speaker.say(QStringLiteral("cow"), ui::Voice::English);
        speaker.say(QStringLiteral("pig"), ui::Voice::English);
        speaker.stop();
        QCOMPARE(warnings.size(), 1);
        QVERIFY2(warnings.first().contains(QStringLiteral("names are not spoken")), qPrintable(warnings.first()));
    }

    // A file of plain text at the module path fails to load and is reported once.
    void aFileThatIsNoModuleIsNotLoaded()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("strawmill-speech.so"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a library");
        file.close();
        ui::qt::LazySpeaker speaker({path});
        speaker.say(QStringLiteral("cow"), ui::Voice::English);
        QCOMPARE(warnings.size(), 1);
    }

    // Found beside this test as beside the program: it renders the word and,
    // with no sound server here, says so once.
    void theModuleBesideTheProgramSpeaks()
    {
        QTemporaryDir dir;
        qputenv("PULSE_SERVER", QByteArray("unix:") + dir.filePath(QStringLiteral("no-server")).toUtf8());
        // The default search finds the module built beside this test.
        ui::qt::LazySpeaker speaker(ui::qt::LazySpeaker::defaultModules());
        speaker.say(QStringLiteral("cow"), ui::Voice::English);
        // The word is rendered on another thread, so the test waits for the only warning, the
        // missing sound output.
        QTRY_COMPARE(warnings, QStringList{QStringLiteral("strawmill: no sound output found; names are not spoken")});
    }
};

QTEST_GUILESS_MAIN(SpeechModuleTest)
#include "tst_speechmodule.moc"

// An outside accessibility client records a name in the set editor: the
// program runs with a sound server of the test's own whose input plays a
// tone, and the client (tests/a11y/seteditor.py) does the rest.
#include "support/soundserver.h"

#include <QProcess>
#include <QTest>

class EditorClientTest : public QObject {
    Q_OBJECT

private slots:
    void aNameIsRecordedThroughTheScreenReadersButtons()
    {
        testing::SoundServer server;
        server.addSineSource(440);
        QString error;
        QVERIFY2(server.start(&error), qPrintable(error));
        QProcess client;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PULSE_SERVER"), server.address());
        client.setProcessEnvironment(environment);
        client.setProcessChannelMode(QProcess::MergedChannels);
        client.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(STRAWMILL_CLIENT), QStringLiteral(STRAWMILL_EXECUTABLE)});
        QVERIFY(client.waitForFinished(240000));
        const QByteArray said = client.readAll();
        qInfo().noquote() << said;
        QCOMPARE(client.exitCode(), 0);
        QVERIFY(said.contains("PASS"));
    }
};

QTEST_GUILESS_MAIN(EditorClientTest)
#include "tst_editorclient.moc"

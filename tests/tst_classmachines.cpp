// Thirty machines at once, each a process with its own history, send 500
// answers each to one class server: 15,000 rows, none lost, none doubled.
#include "support/pgserver.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

using testing::PgServer;

class ClassMachinesTest : public QObject {
    Q_OBJECT

private slots:
    void thirtyMachinesAtOnce()
    {
        PgServer server;
        STRAWMILL_SET_UP_PG_SERVER(server);
        QTemporaryDir dir;
        constexpr int Machines = 30;
        constexpr int Answers = 500;
        std::vector<std::unique_ptr<QProcess>> machines;
        for (int i = 0; i < Machines; ++i) {
            // A login of its own, as each of a school's machines has.
            const QString login = QStringLiteral("pc_%1").arg(i, 2, 10, QLatin1Char('0'));
            QVERIFY(server.addLogin(login, QStringLiteral("strawmill_machine")));
            auto machine = std::make_unique<QProcess>();
            machine->setProcessChannelMode(QProcess::ForwardedChannels);
            machine->start(QStringLiteral(STRAWMILL_CLASS_MACHINE),
                           {dir.filePath(QStringLiteral("machine-%1/history.sqlite").arg(i)),
                            QStringLiteral("Pupil %1").arg(i, 2, 10, QLatin1Char('0')), QString::number(Answers),
                            server.connectOptions(login)});
            machines.push_back(std::move(machine));
        }
        for (auto &machine : machines) {
            QVERIFY(machine->waitForFinished(300000));
            QCOMPARE(machine->exitStatus(), QProcess::NormalExit);
            QCOMPARE(machine->exitCode(), 0);
        }
        QCOMPARE(server.psql(QStringLiteral("SELECT count(*), count(DISTINCT id), count(DISTINCT pupil) FROM strawmill.answers")),
                 QStringLiteral("15000|15000|30"));
        QCOMPARE(server.psql(QStringLiteral("SELECT count(*), count(DISTINCT id) FROM strawmill.games")),
                 QStringLiteral("300|300"));
        // The summaries add up to the same, and tell which machine sent what.
        QCOMPARE(server.psql(QStringLiteral("SELECT count(*), min(answers), max(answers) FROM strawmill.pupils")),
                 QStringLiteral("30|500|500"));
        QCOMPARE(server.psql(QStringLiteral("SELECT count(*) FROM strawmill.pupils WHERE sent_by = 'pc_' || substr(pupil, 7)")),
                 QStringLiteral("30"));
    }
};

QTEST_GUILESS_MAIN(ClassMachinesTest)
#include "tst_classmachines.moc"

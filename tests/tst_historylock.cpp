// Another program holds the history locked while a child plays in the real
// window: the window keeps answering, and no answer is lost.
#include "qt/fonts.h"
#include "qt/quizwindow.h"
#include "support/fakes.h"
#include "support/heartbeat.h"
#include "support/history.h"
#include "support/xpointer.h"

#include <QAction>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>

using namespace testing;
using ui::MenuId;

namespace {

constexpr int LockedMs = 10000;

QStringList clickAt(QPoint screen, int times)
{
    return pointTo(screen) + QStringList{QStringLiteral("click"), QStringLiteral("--repeat"), QString::number(times),
                                         QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("1")};
}

QPoint centreOf(const QWidget *widget)
{
    return widget->mapToGlobal(widget->rect().center());
}

// xdotool run alongside, the event loop turning meanwhile, so that the
// heartbeat measures the window and not the test waiting for xdotool.
bool xdotoolAlongside(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    if (!QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 15000))
        return false;
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

int answersIn(const QString &path)
{
    return Look(path).column(QStringLiteral("SELECT count(*) FROM answers")).value(0).toInt();
}

} // namespace

class HistoryLockTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;

private slots:
    void initTestCase() { isolateHome(m_home); }

    // sqlite3 takes the write lock (BEGIN EXCLUSIVE) for ten seconds while
    // answers are given with the real pointer: the window answers within
    // 100 ms throughout, shows no message, and every answer is in the file
    // once the lock is gone.
    void answersGivenWhileAnotherProgramHoldsTheLockAreKept()
    {
        ui::qt::installFontSubstitutions();
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("history.sqlite"));
        ui::qt::QuizParts parts;
        auto scripted = std::make_unique<ScriptedDialogs>();
        ScriptedDialogs &dialogs = *scripted;
        parts.dialogs = std::move(scripted);
        parts.historyFile = path;
        ui::qt::QuizWindow window(std::move(parts));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QTRY_VERIFY(window.keeper().isOpen());

        QProcess sqlite;
        sqlite.start(QStringLiteral("sqlite3"), {path});
        QVERIFY(sqlite.waitForStarted());
        sqlite.write("BEGIN EXCLUSIVE;\nSELECT 'locked';\n");
        QByteArray said;
        QTRY_VERIFY2((said += sqlite.readAllStandardOutput() + sqlite.readAllStandardError()).contains("locked"),
                     said.constData());
        QElapsedTimer locked;
        locked.start();

        Heartbeat heartbeat;
        heartbeat.start();

        const game::Game &game = window.form1().game();
        ui::Form &form = window.model();
        for (int i = 0; i < form.NameList.count(); ++i)
            form.NameList.setChecked(i, i >= 1 && i <= 8);
        window.sync();
        window.action(MenuId::Start)->trigger();
        auto *card1 = window.findChild<QWidget *>(QStringLiteral("Label1"));
        auto *card2 = window.findChild<QWidget *>(QStringLiteral("Label2"));
        QVERIFY(card1 && card2);

        // Wrong and right by turns, each judged before the next.
        int given = 0;
        while (locked.elapsed() < LockedMs - 2500 && game.AnimalList.size() > 1) {
            const bool right = given % 2 == 1;
            const int mistakes = game.Mistakes;
            const qsizetype left = game.AnimalList.size();
            QVERIFY(xdotoolAlongside(clickAt(centreOf(right ? card1 : card2), 2)));
            QTRY_VERIFY_WITH_TIMEOUT(right ? game.AnimalList.size() == left - 1 : game.Mistakes == mistakes + 1, Settled);
            ++given;
            QTest::qWait(400); // the trailing release, and the feedback's end
        }
        QVERIFY2(given >= 3, qPrintable(QString::number(given)));
        QTest::qWait(int(std::max<qint64>(0, LockedMs - locked.elapsed())));
        heartbeat.stop();
        QVERIFY2(heartbeat.longestMs() < 100,
                 qPrintable(QStringLiteral("the window stalled for %1 ms").arg(heartbeat.longestMs())));
        // Nothing went in while the lock was held: the answers wait in memory.
        QCOMPARE(answersIn(path), 0);

        sqlite.write("COMMIT;\n.quit\n");
        sqlite.closeWriteChannel();
        QVERIFY(sqlite.waitForFinished());
        QTRY_COMPARE_WITH_TIMEOUT(answersIn(path), given, 15000);
        QCOMPARE(Look(path).column(QStringLiteral("SELECT count(*) FROM games")).value(0).toInt(), 1);
        QVERIFY2(dialogs.messages.isEmpty(), qPrintable(dialogs.messages.value(0).text));
    }
};

QTEST_MAIN(HistoryLockTest)
#include "tst_historylock.moc"

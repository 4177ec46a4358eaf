// A child's answers in the real window reach the history file however the
// program ends: each is with the writer while its feedback still runs, and
// answers that another program's lock holds back when the window closes
// wait in a file beside the history for the next start.
#include "game/feedback.h"
#include "history/writer.h"
#include "qt/fonts.h"
#include "qt/quizwindow.h"
#include "support/fakes.h"
#include "support/heartbeat.h"
#include "support/history.h"
#include "support/xpointer.h"

#include <QAction>
#include <QElapsedTimer>
#include <QLabel>
#include <QProcess>
#include <QTest>
#include <QTimer>

using namespace testing;
using ui::MenuId;

namespace {

QStringList clickAt(QPoint screen, int times)
{
    return pointTo(screen) + QStringList{QStringLiteral("click"), QStringLiteral("--repeat"), QString::number(times),
                                         QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("1")};
}

QPoint centreOf(const QWidget *widget)
{
    return widget->mapToGlobal(widget->rect().center());
}

// xdotool run alongside, the event loop turning meanwhile.
bool xdotoolAlongside(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    if (!QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 15000))
        return false;
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

int countIn(const QString &path, const QString &sql)
{
    return Look(path).column(sql).value(0).toInt();
}

int answersIn(const QString &path)
{
    return countIn(path, QStringLiteral("SELECT count(*) FROM answers"));
}

// The program's window on a history file of the test's own.
struct Window {
    explicit Window(const QString &path)
    {
        ui::qt::QuizParts parts;
        auto scripted = std::make_unique<ScriptedDialogs>();
        dialogs = scripted.get();
        parts.dialogs = std::move(scripted);
        parts.historyFile = path;
        window = std::make_unique<ui::qt::QuizWindow>(std::move(parts));
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        QTRY_VERIFY(window->keeper().isOpen());
    }

    // A game of the first eight animals.
    void start()
    {
        ui::Form &form = window->model();
        for (int i = 0; i < form.NameList.count(); ++i)
            form.NameList.setChecked(i, i >= 1 && i <= 8);
        window->sync();
        window->action(MenuId::Start)->trigger();
    }
    QWidget *card(int i) { return window->findChild<QWidget *>(QStringLiteral("Label%1").arg(i)); }

    ScriptedDialogs *dialogs = nullptr;
    std::unique_ptr<ui::qt::QuizWindow> window;
};

// sqlite3 holding the history's write lock until let go.
class Lock {
public:
    explicit Lock(const QString &path)
    {
        m_sqlite.start(QStringLiteral("sqlite3"), {path});
        m_sqlite.write("BEGIN EXCLUSIVE;\nSELECT 'locked';\n");
    }
    ~Lock() { letGo(); }
    bool held()
    {
        return QTest::qWaitFor(
            [this] { return (m_said += m_sqlite.readAllStandardOutput() + m_sqlite.readAllStandardError()).contains("locked"); },
            10000);
    }
    void letGo()
    {
        if (m_sqlite.state() == QProcess::NotRunning)
            return;
        m_sqlite.write("COMMIT;\n.quit\n");
        m_sqlite.closeWriteChannel();
        m_sqlite.waitForFinished();
    }

private:
    QProcess m_sqlite;
    QByteArray m_said;
};

} // namespace

class HistoryKeptTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;

private slots:
    void initTestCase()
    {
        isolateHome(m_home);
        ui::qt::installFontSubstitutions();
    }

    // The answer is in the file while the card still swells or shows the sad
    // face: a program ended then (a crash, a power cut) has kept it.
    void anAnswerIsWrittenWhileItsFeedbackRuns_data()
    {
        QTest::addColumn<bool>("right");
        QTest::newRow("the swell of a right answer") << true;
        QTest::newRow("the sad face of a wrong one") << false;
    }
    void anAnswerIsWrittenWhileItsFeedbackRuns()
    {
        QFETCH(bool, right);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("history.sqlite"));
        Window w(path);
        w.start();
        const int answered = right ? 1 : 2;
        const ui::Card &card = w.window->model().Label(answered);
        const float size = card.fontSize();
        // What the child sees and what the file holds, every 20 ms of the feedback.
        bool feedbackSeen = false;
        bool writtenDuringFeedback = false;
        QTimer look;
        QObject::connect(&look, &QTimer::timeout, [&] {
            const bool feedback = right ? card.fontSize() > size + 5 : card.caption() == game::SadFaceCaption;
            if (!feedback)
                return;
            feedbackSeen = true;
            writtenDuringFeedback = writtenDuringFeedback || answersIn(path) == 1;
        });
        look.start(20);
        QVERIFY(xdotoolAlongside(clickAt(centreOf(w.card(answered)), 2)));
        QTRY_VERIFY_WITH_TIMEOUT(feedbackSeen, Settled);
        QTRY_VERIFY(right ? card.fontSize() == size : card.caption() != game::SadFaceCaption);
        look.stop();
        QVERIFY(writtenDuringFeedback);
        QCOMPARE(answersIn(path), 1);
    }

    // Another program holds the history locked when the window is closed:
    // the window stays a few seconds saying why, answering all the while,
    // then closes; the answers wait beside the history and the next start
    // writes them in. A lock gone during the wait lets them in at once.
    void answersHeldBackByALockAtClosingAreKept_data()
    {
        QTest::addColumn<bool>("lockOutlastsTheWait");
        QTest::newRow("the lock outlasts the wait") << true;
        QTest::newRow("the lock goes during the wait") << false;
    }
    void answersHeldBackByALockAtClosingAreKept()
    {
        QFETCH(bool, lockOutlastsTheWait);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("history.sqlite"));
        int given = 0;
        {
            Window w(path);
            Lock lock(path);
            QVERIFY(lock.held());
            w.start();
            const game::Game &game = w.window->form1().game();
            for (; given < 3; ++given) {
                const int mistakes = game.Mistakes;
                QVERIFY(xdotoolAlongside(clickAt(centreOf(w.card(2)), 2)));
                QTRY_VERIFY_WITH_TIMEOUT(game.Mistakes == mistakes + 1, Settled);
                QTest::qWait(300);
            }
            QTRY_VERIFY_WITH_TIMEOUT(w.window->keeper().writingStopped(), Settled);

            Heartbeat heartbeat;
            heartbeat.start();
            QElapsedTimer closing;
            closing.start();
            w.window->close();
            auto *notice = w.window->findChild<QLabel *>(QStringLiteral("closingNotice"));
            QVERIFY(notice);
            QTRY_VERIFY(notice->isVisible());
            QVERIFY(w.window->isVisible());
            QVERIFY(notice->text().startsWith(QStringLiteral("Saving the last answers")));
            if (!lockOutlastsTheWait) {
                QTest::qWait(1000);
                lock.letGo();
            }
            QTRY_VERIFY_WITH_TIMEOUT(!w.window->isVisible(), 15000);
            heartbeat.stop();
            QVERIFY2(heartbeat.longestMs() < 100,
                     qPrintable(QStringLiteral("the window stalled for %1 ms").arg(heartbeat.longestMs())));
            QVERIFY2(closing.elapsed() < ui::qt::QuizWindow::HistoryCloseWaitMilliseconds + 3000,
                     qPrintable(QString::number(closing.elapsed())));
            if (lockOutlastsTheWait) {
                QCOMPARE(history::Writer::waitingFiles(path).size(), 1);
            } else {
                QVERIFY(history::Writer::waitingFiles(path).isEmpty());
                QCOMPARE(answersIn(path), given);
            }
            QVERIFY2(w.dialogs->messages.isEmpty(), qPrintable(w.dialogs->messages.value(0).text));
        }
        QVERIFY(given == 3);
        if (lockOutlastsTheWait)
            QCOMPARE(answersIn(path), 0);

        // The next start.
        Window again(path);
        QTRY_COMPARE_WITH_TIMEOUT(answersIn(path), given, 10000);
        QVERIFY(history::Writer::waitingFiles(path).isEmpty());
        QCOMPARE(countIn(path, QStringLiteral("SELECT count(*) FROM games WHERE finished = 0 AND mistakes = 3")), 1);
        QCOMPARE(countIn(path, QStringLiteral("SELECT count(*) FROM answers WHERE correct = 0")), given);
        QCOMPARE(Look(path).column(QStringLiteral("SELECT name FROM players")), QVariantList{QStringLiteral("Player 1")});
    }
};

QTEST_MAIN(HistoryKeptTest)
#include "tst_historykept.moc"

// The class server from the real window: games played reach the server
// once, the Player menu tells how far sending is, a server that hangs never
// holds the window, and a teacher's Class progress reads the class back.
#include "support/classfixture.h"
#include "support/fakes.h"
#include "support/pgserver.h"

#include "classroom/sender.h"
#include "history/keeper.h"
#include "qt/classprogresswindow.h"
#include "qt/fonts.h"
#include "qt/quizwindow.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QTableWidget>
#include <QTest>
#include <QTimer>


using namespace testing;
using ui::MenuId;

namespace {

class NoPause : public ui::Pause {
public:
    void pause(int) override {}
};

class ScriptedPrompts : public ui::qt::PlayerPrompts {
public:
    std::optional<QString> askName(const QString &, const QString &) override { return std::nullopt; }
    bool confirm(const QString &, const QString &) override { return false; }
    QString saveFileName(const QString &, const QString &) override { return saveAs; }
    QString saveAs;
};



struct Window {
    explicit Window(const QString &history)
        : window([this, &history] {
            ui::qt::QuizParts parts;
            parts.dialogs = std::make_unique<ScriptedDialogs>();
            parts.pause = std::make_unique<NoPause>();
            auto scripted = std::make_unique<ScriptedPrompts>();
            prompts = scripted.get();
            parts.prompts = std::move(scripted);
            parts.historyFile = history;
            return parts;
        }())
    {
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // The history opens a moment after the first paint.
        QVERIFY(eventually([this] { return window.keeper().isOpen(); }, 10000));
    }

    void key(Qt::Key key)
    {
        QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : &window;
        QTest::keyClick(target, key);
    }
    bool tabToCard(const QString &caption)
    {
        for (int tries = 0; tries < 8; ++tries) {
            key(Qt::Key_Tab);
            const int selected = game().DragLabel;
            if (selected > 0 && window.model().Label(selected).caption() == caption
                && QApplication::focusWidget() == window.findChild<QWidget *>(QStringLiteral("Label%1").arg(selected)))
                return true;
        }
        return false;
    }
    QString rightName() { return game().AnimalNames.at(static_cast<size_t>(game().CurrentAnimal)); }
    QString wrongName()
    {
        for (int i = 1; i <= ui::Form::CardCount; ++i) {
            if (window.model().Label(i).visible && window.model().Label(i).caption() != rightName())
                return window.model().Label(i).caption();
        }
        return {};
    }
    game::Game &game() { return window.form1().game(); }

    // A game of three animals by keyboard, the first named wrong once.
    void playAGame()
    {
        for (int i = 0; i < window.model().NameList.count(); ++i)
            window.model().NameList.setChecked(i, i == 4 || i == 9 || i == 12);
        window.sync();
        window.action(MenuId::Start)->trigger();
        QVERIFY(tabToCard(wrongName()));
        key(Qt::Key_Return);
        for (int named = 1; named <= 3; ++named) {
            QVERIFY(tabToCard(rightName()));
            key(Qt::Key_Return);
        }
        QCOMPARE(game().AnimalList.size(), 0);
    }

    // The class line as the opened Player menu shows it.
    QString classLine()
    {
        QMenu *menu = window.playerMenu()->menu();
        QMetaObject::invokeMethod(menu, "aboutToShow");
        QAction *line = window.playerMenu()->classLine();
        return line ? line->text() : QString();
    }

    ScriptedPrompts *prompts = nullptr;
    ui::qt::QuizWindow window;
};

// Posts Tab presses and notes how long each took to reach a widget.
class KeyTimer : public QObject {
public:
    void post(QWidget *target)
    {
        if (!m_clock.isValid())
            m_clock.start();
        auto *press = new QKeyEvent(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
        m_posted.append({press, m_clock.elapsed()});
        QCoreApplication::postEvent(target, press);
        QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Tab, Qt::NoModifier));
    }
    bool eventFilter(QObject *, QEvent *event) override
    {
        // The first arrival only: an ignored key goes on to the parent.
        if (!m_posted.isEmpty() && event == m_posted.constFirst().first)
            arrived.append(m_clock.elapsed() - m_posted.takeFirst().second);
        return false;
    }
    QList<qint64> arrived;

private:
    QElapsedTimer m_clock;
    QList<std::pair<QEvent *, qint64>> m_posted;
};

void setClass(const QString &service, const QString &teacherService = {})
{
    QSettings settings(QStringLiteral("Strawmill"), QStringLiteral("strawmill"));
    settings.remove(QStringLiteral("class"));
    settings.setValue(QStringLiteral("class/name"), QStringLiteral("1A"));
    settings.setValue(QStringLiteral("class/service"), service);
    if (!teacherService.isEmpty())
        settings.setValue(QStringLiteral("class/teacherService"), teacherService);
}

} // namespace

class ClassWindowTest : public QObject {
    Q_OBJECT

    PgServer m_server;
    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        ui::qt::installFontSubstitutions();
        STRAWMILL_SET_UP_PG_SERVER(m_server);
        QVERIFY(m_server.addLogin(QStringLiteral("machine"), QStringLiteral("strawmill_machine")));
        QVERIFY(m_server.addLogin(QStringLiteral("teacher"), QStringLiteral("strawmill_teacher")));
        m_server.psql(QStringLiteral("INSERT INTO strawmill.class_teachers VALUES ('teacher', '1A')"));
        const QString services = m_server.writeServiceFile({QStringLiteral("strawmill-class"), QStringLiteral("strawmill-teacher")},
                                                           {QStringLiteral("machine"), QStringLiteral("teacher")});
        qputenv("PGSERVICEFILE", QFile::encodeName(services));
    }
    void init()
    {
        // A test that failed with the server stopped leaves it so.
        QVERIFY2(m_server.start(), qPrintable(m_server.error()));
        m_server.psql(QStringLiteral("TRUNCATE strawmill.answers, strawmill.games, strawmill.pupils, strawmill.pupil_entries"));
    }
    void cleanupTestCase()
    {
        QSettings(QStringLiteral("Strawmill"), QStringLiteral("strawmill")).remove(QStringLiteral("class"));
    }

    // Without a service name nothing is shown and nothing is tried.
    void withoutAServiceTheClassIsOff()
    {
        QSettings(QStringLiteral("Strawmill"), QStringLiteral("strawmill")).remove(QStringLiteral("class"));
        Window w(m_dir.filePath(QStringLiteral("off.sqlite")));
        QVERIFY(w.window.playerMenu()->classLine() == nullptr);
        QVERIFY(w.window.playerMenu()->classProgress() == nullptr);
        w.classLine();
        QVERIFY(w.window.playerMenu()->classSender() == nullptr);
    }

    // Played in the window, kept in the history, on the server once; the
    // menu says so. With the server stopped the line says since when, and
    // after it is back the rest goes.
    void gamesPlayedReachTheServerOnce()
    {
        setClass(QStringLiteral("strawmill-class"));
        const QString history = m_dir.filePath(QStringLiteral("played.sqlite"));
        Window w(history);
        w.playAGame();
        QCOMPARE(localIds(history, QStringLiteral("answers")).size(), 4);
        // The line follows a moment after the rows are sent.
        const auto upToDate = [&] {
            return w.classLine() == QLatin1String("Class: up to date")
                && serverIds(m_server, QStringLiteral("answers")) == localIds(history, QStringLiteral("answers"));
        };
        QVERIFY2(eventually(upToDate), qPrintable(w.classLine()));
        QCOMPARE(serverIds(m_server, QStringLiteral("games")), localIds(history, QStringLiteral("games")));

        QVERIFY(m_server.stop());
        w.playAGame();
        QVERIFY2(eventually([&] { return w.classLine().startsWith(QLatin1String("Class: server not reached since ")); }),
                 qPrintable(w.classLine()));
        QCOMPARE(localIds(history, QStringLiteral("answers"), true).size(), 4);
        QVERIFY2(m_server.start(), qPrintable(m_server.error()));
        QVERIFY2(eventually(upToDate), qPrintable(w.classLine()));
        QCOMPARE(m_server.psql(QStringLiteral("SELECT count(*), count(DISTINCT id) FROM strawmill.answers")),
                 QStringLiteral("8|8"));
    }

    // The sender waits on a server that never answers; the window answers
    // the player's keys all the while, and the rows go once a real server
    // is there.
    void aServerThatHangsNeverHoldsTheWindow()
    {
        setClass(QStringLiteral("strawmill-class"));
        QVERIFY(m_server.stop());
        auto silent = std::make_unique<SilentSocket>(m_server.socketDir() + QStringLiteral("/.s.PGSQL.5432"));
        QVERIFY(silent->listening());
        const QString history = m_dir.filePath(QStringLiteral("silent.sqlite"));
        Window w(history);
        w.playAGame();
        w.classLine(); // the menu opens: the sender is asked to count, and tries the server

        // Keys come through the event loop, as from the keyboard, every 50 ms
        // for longer than the connect timeout; each is timed from its
        // posting to its arrival at the window.
        KeyTimer keys;
        qApp->installEventFilter(&keys);
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 7000) {
            keys.post(QApplication::focusWidget() ? QApplication::focusWidget() : &w.window);
            QTest::qWait(50);
        }
        qApp->removeEventFilter(&keys);
        QVERIFY(keys.arrived.size() > 100);
        const qint64 longest = *std::max_element(keys.arrived.cbegin(), keys.arrived.cend());
        QVERIFY2(longest < 100, qPrintable(QStringLiteral("a key waited %1 ms").arg(longest)));
        QVERIFY2(eventually([&] { return w.classLine().startsWith(QLatin1String("Class: server not reached since ")); }),
                 qPrintable(w.classLine()));
        const qsizetype played = localIds(history, QStringLiteral("answers")).size();
        QCOMPARE(played, 4);
        QVERIFY(localIds(history, QStringLiteral("answers"), true).isEmpty());

        silent.reset();
        QVERIFY2(m_server.start(), qPrintable(m_server.error()));
        QVERIFY2(eventually([&] {
                     return w.classLine() == QLatin1String("Class: up to date")
                         && serverIds(m_server, QStringLiteral("answers")) == localIds(history, QStringLiteral("answers"));
                 }, 90000),
                 qPrintable(w.classLine()));
    }

    // A teacher's machine: Class progress reads the class from the server
    // and exports it.
    void aTeacherSeesTheClassAndExportsIt()
    {
        setClass(QStringLiteral("strawmill-class"), QStringLiteral("strawmill-teacher"));
        const QString history = m_dir.filePath(QStringLiteral("teacher.sqlite"));
        Window w(history);
        w.playAGame();
        QVERIFY(eventually([&] {
            return w.classLine() == QLatin1String("Class: up to date")
                && serverIds(m_server, QStringLiteral("answers")) == localIds(history, QStringLiteral("answers"));
        }));
        QAction *open = w.window.playerMenu()->classProgress();
        QVERIFY(open && open->isEnabled());
        QCOMPARE(open->text(), QStringLiteral("Class progress…"));
        open->trigger();
        ui::qt::ClassProgressWindow *view = w.window.playerMenu()->classProgressWindow();
        QVERIFY(view);
        QVERIFY(QTest::qWaitForWindowExposed(view));
        QVERIFY2(eventually([&] { return view->status()->text().contains(QLatin1String("pupils")); }),
                 qPrintable(view->status()->text()));
        QTableWidget *table = view->table();
        QCOMPARE(table->rowCount(), 1);
        QCOMPARE(table->item(0, 0)->text(), QStringLiteral("1A"));
        QCOMPARE(table->item(0, 1)->text(), QStringLiteral("Player 1"));
        // The animal named wrong at its first try, with the card chosen.
        QVERIFY2(table->item(0, 2)->text().contains(QLatin1String(" (chose ")), qPrintable(table->item(0, 2)->text()));

        w.prompts->saveAs = m_dir.filePath(QStringLiteral("class.csv"));
        QTest::mouseClick(view->exportButton(), Qt::LeftButton);
        // Written off the window's thread; the button is back once it is.
        QTRY_VERIFY(view->exportButton()->isEnabled());
        QFile csv(w.prompts->saveAs);
        QVERIFY(csv.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = csv.readAll().split('\n');
        // A cell with a blank is quoted: a spreadsheet told to split on
        // blanks keeps it whole.
        QCOMPARE(lines.value(0), QByteArray("\xEF\xBB\xBF" "class,pupil,\"animals still mixed up\",\"how many\","
                                            "\"last played\",answers\r"));
        QVERIFY2(lines.value(1).startsWith("1A,\"Player 1\","), lines.value(1).constData());
        view->close();
    }
};

QTEST_MAIN(ClassWindowTest)
#include "tst_classwindow.moc"

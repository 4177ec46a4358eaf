// The class server from the real window: games played reach the server
// once, the Player menu tells how far sending is, a server that hangs never
// holds the window, and a teacher's Class progress reads the class back.
#include "support/classfixture.h"
#include "support/fakes.h"
#include "support/pgserver.h"

#include "classroom/sender.h"
#include "history/keeper.h"
#include "qt/classprogresswindow.h"
#include "qt/classtablemodel.h"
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
#include <QScopeGuard>
#include <QSettings>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QTableView>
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
    std::optional<QString> askName(const QString &, const QString &) override { return name; }
    bool confirm(const QString &, const QString &) override { return false; }
    QString saveFileName(const QString &, const QString &) override { return saveAs; }
    QString saveAs;
    std::optional<QString> name;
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

using Column = ui::qt::ClassTableModel::Column;

int rowCount(ui::qt::ClassProgressWindow *view)
{
    return view->table()->model()->rowCount();
}

// A cell as the table shows it.
QString cell(ui::qt::ClassProgressWindow *view, int row, int column)
{
    return view->table()->model()->index(row, column).data().toString();
}

int rowOf(ui::qt::ClassProgressWindow *view, const QString &pupil)
{
    for (int r = 0; r < rowCount(view); ++r) {
        if (cell(view, r, Column::Pupil) == pupil)
            return r;
    }
    return -1;
}

QStringList shownWords(ui::qt::ClassProgressWindow *view)
{
    QStringList words;
    for (int i = 0; i < view->words()->count(); ++i)
        words.append(view->words()->item(i)->text());
    return words;
}

QString answer(const QString &className, const QString &pupil, int picture, const QString &name, const QString &chosen,
               const QString &way)
{
    return QStringLiteral("(gen_random_uuid(), '%1', '%2', now(), 'English', 2, %3, '%4', '%5', '%6', %7, 1, 900)")
        .arg(className, pupil)
        .arg(picture)
        .arg(name, chosen, way, way != QLatin1String("skip") && chosen == name ? QStringLiteral("true") : QStringLiteral("false"));
}

QString insert(const QStringList &rows)
{
    return QStringLiteral("INSERT INTO strawmill.answers (id, class, pupil, answered, language, card_count, picture,"
                          " right_name, chosen_name, way, correct, attempt, ms_shown) VALUES ")
        + rows.join(QStringLiteral(", "));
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
        m_server.psql(QStringLiteral("TRUNCATE strawmill.answers, strawmill.games, strawmill.pupils, strawmill.pupil_entries, strawmill.pupil_games"));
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

    // Settings that cannot be used say so, and nothing is tried.
    void settingsThatCannotBeUsed_data()
    {
        QTest::addColumn<QString>("className");
        QTest::addColumn<QString>("service");
        QTest::addColumn<QString>("line");
        QTest::newRow("no class name") << "" << "strawmill-class" << "Class: not set up (no class name)";
        QTest::newRow("a service name with a setting in it")
            << "1A" << "strawmill-class host=elsewhere" << "Class: not set up (the service name is not valid)";
    }
    void settingsThatCannotBeUsed()
    {
        QFETCH(QString, className);
        QFETCH(QString, service);
        QFETCH(QString, line);
        setClass(service);
        QSettings(QStringLiteral("Strawmill"), QStringLiteral("strawmill")).setValue(QStringLiteral("class/name"), className);
        Window w(m_dir.filePath(QStringLiteral("unusable.sqlite")));
        QCOMPARE(w.classLine(), line);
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
        QVERIFY2(eventually([&] { return w.classLine() == QLatin1String("Class: server never reached"); }),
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

    // The link goes silent while the sender is inside a call to the
    // server: the line never says up to date, and closing the window takes
    // under a second all the same.
    void closingTheWindowDuringASilentLink()
    {
        SilentLinkProxy link(m_server.socketDir() + QStringLiteral("/.s.PGSQL.5432"));
        QVERIFY(link.port() > 0);
        const QString services = m_dir.filePath(QStringLiteral("tcp_service.conf"));
        {
            QFile file(services);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QStringLiteral("[strawmill-tcp]\nhost=127.0.0.1\nport=%1\ndbname=strawmill\nuser=machine\n")
                           .arg(link.port())
                           .toUtf8());
        }
        const QByteArray before = qgetenv("PGSERVICEFILE");
        qputenv("PGSERVICEFILE", QFile::encodeName(services));
        bool ok = false;
        m_server.psql(QStringLiteral("CREATE FUNCTION strawmill.slowly() RETURNS trigger LANGUAGE plpgsql"
                                     " AS 'BEGIN PERFORM pg_sleep(2); RETURN NULL; END';"
                                     "CREATE TRIGGER slowly BEFORE INSERT ON strawmill.answers"
                                     " FOR EACH STATEMENT EXECUTE FUNCTION strawmill.slowly()"),
                      QStringLiteral("postgres"), &ok);
        QVERIFY(ok);
        const auto cleanUp = qScopeGuard([&] {
            qputenv("PGSERVICEFILE", before);
            m_server.psql(QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE usename = 'machine'"));
            m_server.psql(QStringLiteral("DROP TRIGGER slowly ON strawmill.answers; DROP FUNCTION strawmill.slowly()"));
        });
        setClass(QStringLiteral("strawmill-tcp"));
        auto w = std::make_unique<Window>(m_dir.filePath(QStringLiteral("silent-link.sqlite")));
        w->playAGame();
        w->classLine();
        QVERIFY(eventually([&] {
            return m_server.psql(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE usename = 'machine'"
                                                " AND state = 'active'")) == QLatin1String("1");
        }));
        link.silence();
        QTest::qWait(2500); // the answer to the insert is swallowed: the sender waits
        QCOMPARE(w->classLine(), QStringLiteral("Class: 4 answers waiting"));
        QElapsedTimer closing;
        closing.start();
        w->window.close();
        w.reset();
        QVERIFY2(closing.elapsed() < 1000, qPrintable(QStringLiteral("closing took %1 ms").arg(closing.elapsed())));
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
        QCOMPARE(rowCount(view), 1);
        QCOMPARE(cell(view, 0, Column::Class), QStringLiteral("1A"));
        QCOMPARE(cell(view, 0, Column::Pupil), QStringLiteral("Player 1"));
        QCOMPARE(cell(view, 0, Column::Tried), QStringLiteral("3"));
        QCOMPARE(cell(view, 0, Column::FirstTry), QStringLiteral("67%"));
        QCOMPARE(cell(view, 0, Column::LastGames), QStringLiteral("67%"));
        QCOMPARE(cell(view, 0, Column::Machines), QStringLiteral("machine"));
        // The animal named wrong at its first try, with the card chosen.
        QVERIFY2(cell(view, 0, Column::MixedUp).contains(QLatin1String(" (chose ")), qPrintable(cell(view, 0, Column::MixedUp)));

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

    // What a teacher needs to see: a pupil who skipped every animal is not
    // the best of the class, the words the class mixes up and with what,
    // sorting and a class of one's own, a machine's rows hidden, a PDF.
    void aTeacherSeesWhatThePupilsDid()
    {
        setClass(QStringLiteral("strawmill-class"), QStringLiteral("strawmill-teacher"));
        QVERIFY(m_server.addLogin(QStringLiteral("pc_2"), QStringLiteral("strawmill_machine")));
        m_server.psql(QStringLiteral("INSERT INTO strawmill.class_teachers VALUES ('teacher', '1B') ON CONFLICT DO NOTHING"));
        // Six pupils of 1A named the hen once: five took it for a goose.
        QStringList rows;
        for (int p = 1; p <= 6; ++p)
            rows.append(answer(QStringLiteral("1A"), QStringLiteral("Pupil %1").arg(p), 4, QStringLiteral("Hen"),
                               p <= 5 ? QStringLiteral("Goose") : QStringLiteral("Hen"), QStringLiteral("drop")));
        // Skipper skipped all 25 animals; Ada, of 1B, named three right.
        for (int a = 1; a <= 25; ++a)
            rows.append(answer(QStringLiteral("1A"), QStringLiteral("Skipper"), a, QStringLiteral("Animal"), QString(),
                               QStringLiteral("skip")));
        for (int a = 1; a <= 3; ++a)
            rows.append(answer(QStringLiteral("1B"), QStringLiteral("Ada"), a, QStringLiteral("Duck"), QStringLiteral("Duck"),
                               QStringLiteral("keyboard")));
        bool ok = false;
        QString output = m_server.psql(insert(rows), QStringLiteral("machine"), &ok);
        QVERIFY2(ok, qPrintable(output));
        // A second machine sent a made-up pupil.
        output = m_server.psql(insert({answer(QStringLiteral("1A"), QStringLiteral("Made Up"), 4, QStringLiteral("Hen"),
                                              QStringLiteral("Goose"), QStringLiteral("drop"))}),
                               QStringLiteral("pc_2"), &ok);
        QVERIFY2(ok, qPrintable(output));

        Window w(m_dir.filePath(QStringLiteral("teacher2.sqlite")));
        w.window.playerMenu()->classProgress()->trigger();
        ui::qt::ClassProgressWindow *view = w.window.playerMenu()->classProgressWindow();
        QVERIFY(view && QTest::qWaitForWindowExposed(view));
        QVERIFY2(eventually([&] { return rowCount(view) == 9; }), qPrintable(view->status()->text()));
        const int skipper = rowOf(view, QStringLiteral("Skipper"));
        QVERIFY(skipper >= 0);
        QCOMPARE(cell(view, skipper, Column::Tried), QStringLiteral("0"));
        QCOMPARE(cell(view, skipper, Column::Skips), QStringLiteral("25"));
        QCOMPARE(cell(view, skipper, Column::MixedUp), QStringLiteral("nothing tried yet"));
        QCOMPARE(cell(view, skipper, Column::FirstTry), QStringLiteral("–"));
        QCOMPARE(cell(view, rowOf(view, QStringLiteral("Pupil 6")), Column::FirstTry), QStringLiteral("100%"));
        QCOMPARE(cell(view, rowOf(view, QStringLiteral("Pupil 1")), Column::MixedUp), QStringLiteral("Hen (chose Goose)"));
        const QStringList words = shownWords(view);
        QVERIFY2(words.contains(QStringLiteral("1A – Hen: taken for Goose by 6 of 7 pupils")), qPrintable(words.join('\n')));

        // Sorted by skips, most first: a click on the heading, another to turn it.
        QHeaderView *header = view->table()->horizontalHeader();
        const auto clickHeading = [&](int column) {
            QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                              QPoint(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                                     header->height() / 2));
        };
        clickHeading(Column::Skips);
        clickHeading(Column::Skips);
        QCOMPARE(cell(view, 0, Column::Pupil), QStringLiteral("Skipper"));
        clickHeading(Column::FirstTry);
        clickHeading(Column::FirstTry);
        QCOMPARE(cell(view, 0, Column::FirstTry), QStringLiteral("100%"));

        // One class.
        view->classChoice()->setFocus();
        QTest::keyClick(view->classChoice(), Qt::Key_End);
        QCOMPARE(view->classChoice()->currentText(), QStringLiteral("1B"));
        QCOMPARE(rowCount(view), 1);
        QCOMPARE(cell(view, 0, Column::Pupil), QStringLiteral("Ada"));
        QVERIFY(shownWords(view).isEmpty());
        QTest::keyClick(view->classChoice(), Qt::Key_Home);
        QTest::keyClicks(view->pupilFilter(), QStringLiteral("pupil"));
        QCOMPARE(rowCount(view), 6);
        view->pupilFilter()->clear();

        // The teacher hides the second machine: its pupil and its mix-up go.
        w.prompts->name = QStringLiteral("pc_2");
        QTest::mouseClick(view->hideButton(), Qt::LeftButton);
        w.prompts->name.reset();
        QVERIFY2(eventually([&] { return rowCount(view) == 8; }), qPrintable(view->status()->text()));
        QCOMPARE(rowOf(view, QStringLiteral("Made Up")), -1);
        QVERIFY2(shownWords(view).contains(QStringLiteral("1A – Hen: taken for Goose by 5 of 6 pupils")),
                 qPrintable(shownWords(view).join('\n')));
        // Hidden from this teacher only, and for good, until shown again.
        QCOMPARE(m_server.psql(QStringLiteral("SELECT teacher || ':' || machine FROM strawmill.hidden_machines")),
                 QStringLiteral("teacher:pc_2"));

        w.prompts->saveAs = m_dir.filePath(QStringLiteral("class.pdf"));
        QTest::mouseClick(view->pdfButton(), Qt::LeftButton);
        QVERIFY(!view->pdfButton()->isEnabled());
        QTRY_VERIFY(view->pdfButton()->isEnabled());
        QFile pdf(w.prompts->saveAs);
        QVERIFY(pdf.open(QIODevice::ReadOnly));
        QVERIFY(pdf.read(5) == "%PDF-");
        QVERIFY(pdf.size() > 1000);
        const QString html = ui::qt::classProgressHtml({}, {}, QString());
        QVERIFY(html.contains(QLatin1String("Right at first try")));
        QTest::mouseClick(view->showAllButton(), Qt::LeftButton);
        QVERIFY2(eventually([&] { return rowCount(view) == 9; }), qPrintable(view->status()->text()));
        view->close();
    }

    // Two hundred thousand made-up pupils (all a machine's login can send):
    // the window answers the teacher's keys all the while the view is read
    // and shown.
    void aFloodOfPupilsNeverHoldsTheWindow()
    {
        setClass(QStringLiteral("strawmill-class"), QStringLiteral("strawmill-teacher"));
        bool ok = false;
        // In one statement: the login's statement timeout is only a default.
        const QString output = m_server.psql(QStringLiteral(
            "SET statement_timeout = 0; INSERT INTO strawmill.answers (id, class, pupil, answered, language, card_count, picture, right_name,"
            " chosen_name, way, correct, attempt, ms_shown)"
            " SELECT gen_random_uuid(), '1A', 'Junk ' || n, now(), 'English', 2, 1 + n % 20, 'Goose', 'Duck', 'drop',"
            " false, 1, 900 FROM generate_series(1, 200000) n"), QStringLiteral("machine"), &ok);
        QVERIFY2(ok, qPrintable(output));
        Window w(m_dir.filePath(QStringLiteral("flood.sqlite")));
        KeyTimer keys;
        qApp->installEventFilter(&keys);
        w.window.playerMenu()->classProgress()->trigger();
        ui::qt::ClassProgressWindow *view = w.window.playerMenu()->classProgressWindow();
        QVERIFY(view);
        QElapsedTimer clock;
        clock.start();
        while (rowCount(view) < 200000 && clock.elapsed() < 60000) {
            keys.post(view->pupilFilter());
            QTest::qWait(50);
        }
        for (int i = 0; i < 20; ++i) { // and once the rows are shown
            keys.post(view->pupilFilter());
            QTest::qWait(50);
        }
        qApp->removeEventFilter(&keys);
        QCOMPARE(rowCount(view), 200000);
        QVERIFY(keys.arrived.size() > 20);
        const qint64 longest = *std::max_element(keys.arrived.cbegin(), keys.arrived.cend());
        QVERIFY2(longest < 100, qPrintable(QStringLiteral("a key waited %1 ms").arg(longest)));
        view->close();
    }
};

QTEST_MAIN(ClassWindowTest)
#include "tst_classwindow.moc"

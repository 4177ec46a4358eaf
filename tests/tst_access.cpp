// Playing without clicking, in a real window: a switch (a key sent through
// the X server, as a switch box sends it) chooses what the scanning
// highlight is on, and a pointer moved from outside chooses what it rests on.
#include "history/keeper.h"
#include "qt/access.h"
#include "qt/dwell.h"
#include "qt/fonts.h"
#include "qt/quizwindow.h"
#include "qt/scanning.h"
#include "support/xpointer.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

using namespace testing;
using ui::MenuId;

namespace {

QPoint centreOf(const QWidget *widget)
{
    return widget->mapToGlobal(widget->rect().center());
}

// How the answers stored in the history were given, in order.
QStringList waysStored(const QString &file)
{
    QStringList ways;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("look"));
        db.setDatabaseName(file);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (db.open()) {
            QSqlQuery query(QStringLiteral("SELECT way FROM answers ORDER BY id"), db);
            while (query.next())
                ways << query.value(0).toString();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("look"));
    return ways;
}

bool key(const char *action, const char *name)
{
    return xdotool({QLatin1String(action), QLatin1String(name)});
}

// The window, its history in a folder of the test's own, a short game of
// the given pictures, and access as given.
struct Window {
    explicit Window(const QString &history, ui::qt::AccessSettings::Mode mode)
        : window(parts(history))
    {
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            return;
        window.activateWindow();
        if (!QTest::qWaitForWindowActive(&window))
            return;
        ready = true;
        ui::qt::AccessSettings access;
        access.mode = mode;
        window.access().apply(access);
    }
    ~Window()
    {
        // Kept for the next start: the next test starts with none.
        window.access().apply({});
    }
    static ui::qt::QuizParts parts(const QString &history)
    {
        ui::qt::installFontSubstitutions();
        ui::qt::QuizParts made;
        made.historyFile = history;
        return made;
    }
    void choose(std::initializer_list<int> pictures)
    {
        ui::Form &form = window.model();
        for (int i = 0; i < form.NameList.count(); ++i)
            form.NameList.setChecked(i, std::find(pictures.begin(), pictures.end(), i) != pictures.end());
        window.sync();
    }
    QWidget *widget(const QString &name) const { return window.findChild<QWidget *>(name); }
    QWidget *picture() { return widget(QStringLiteral("Image1_%1").arg(game().CurrentAnimal)); }
    const game::Game &game() { return window.form1().game(); }
    // The highlight as the player sees it: focus, the ring around it, and on
    // a card its selection in the game.
    bool highlightOn(QWidget *target)
    {
        const QWidget *ring = widget(QStringLiteral("FocusRing"));
        const int card = window.cardIndex(target);
        return QApplication::focusWidget() == target && ring->isVisible()
            && ring->geometry().contains(target->geometry()) && (card == 0 || game().DragLabel == card);
    }
    // Waits for the highlight to come to target, then presses the switch.
    bool pressWhenOn(QWidget *target)
    {
        QElapsedTimer waited;
        waited.start();
        while (!highlightOn(target)) {
            if (waited.elapsed() > 20000)
                return false;
            QTest::qWait(10);
        }
        ++presses;
        return key("key", "space");
    }

    ui::qt::QuizWindow window;
    bool ready = false;
    int presses = 0;
};

} // namespace

class AccessTest : public QObject {
    Q_OBJECT

private slots:
    // Space alone, pressed when the highlight is on the right card, names
    // every animal; once on the picture it skips. The history knows how.
    void aWholeGameWithOneSwitch()
    {
        QTemporaryDir dir;
        const QString history = dir.filePath(QStringLiteral("history.sqlite"));
        Window w(history, ui::qt::AccessSettings::Mode::OneSwitch);
        QVERIFY(w.ready);
        QTRY_VERIFY(w.window.keeper().isOpen());
        w.choose({3, 5, 12});
        w.window.action(MenuId::Start)->trigger();
        const game::Game &game = w.game();
        QCOMPARE(game.AnimalList.size(), 3);
        auto *card1 = w.widget(QStringLiteral("Label1"));

        int skips = 0;
        int pictures = 0;
        while (!game.AnimalList.isEmpty()) {
            const qsizetype left = game.AnimalList.size();
            const int showings = game.Showings;
            if (skips == 0 && left == 2) {
                QVERIFY(w.pressWhenOn(w.picture()));
                ++skips;
                QTRY_VERIFY_WITH_TIMEOUT(game.Showings > showings, Settled);
                continue;
            }
            QVERIFY(w.pressWhenOn(card1));
            QTRY_COMPARE_WITH_TIMEOUT(game.AnimalList.size(), left - 1, Settled);
            ++pictures;
        }
        QCOMPARE(pictures, 3);
        QCOMPARE(w.presses, pictures + skips);
        QCOMPARE(game.Mistakes, 0);
        QCOMPARE(game.Shots, 0); // answered as by double-click
        QTRY_COMPARE(waysStored(history),
                     (QStringList{"scanning", "skip", "scanning", "scanning"}));

        // The play button is reached and pressed the same way.
        auto *play = w.widget(QStringLiteral("PlayButton"));
        QTRY_VERIFY_WITH_TIMEOUT(play->isVisible(), Settled);
        QVERIFY(w.pressWhenOn(play));
        QTRY_COMPARE_WITH_TIMEOUT(game.AnimalList.size(), 3, Settled);
    }

    // A switch held down, or repeating as a held key does, chooses once:
    // the wrong card it was pressed on, and nothing while it stays down
    // however many times the highlight comes round. Let go, it chooses again.
    void aHeldSwitchChoosesOnce()
    {
        QTemporaryDir dir;
        const QString history = dir.filePath(QStringLiteral("history.sqlite"));
        Window w(history, ui::qt::AccessSettings::Mode::OneSwitch);
        QVERIFY(w.ready);
        QTRY_VERIFY(w.window.keeper().isOpen());
        w.choose({3, 5, 12});
        w.window.action(MenuId::Start)->trigger();
        const game::Game &game = w.game();
        auto *card1 = w.widget(QStringLiteral("Label1"));
        auto *card2 = w.widget(QStringLiteral("Label2"));

        QElapsedTimer waited;
        waited.start();
        while (!w.highlightOn(card2) && waited.elapsed() < 20000)
            QTest::qWait(10);
        QVERIFY(key("keydown", "space"));
        QTRY_COMPARE_WITH_TIMEOUT(game.Mistakes, 1, Settled);
        // Held through the rest and a whole round of the highlight.
        auto &scanner = w.window.access().scanner();
        QElapsedTimer held;
        held.start();
        while (held.elapsed() < scanner.restMilliseconds() + 4 * 1500 + 500) {
            if (QWidget *focused = QApplication::focusWidget()) {
                QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), true);
                QApplication::sendEvent(focused, &repeat);
            }
            QTest::qWait(100);
        }
        QCOMPARE(game.Mistakes, 1);
        QCOMPARE(game.AnimalList.size(), 3);
        QVERIFY(key("keyup", "space"));
        QTest::qWait(200); // a hand that lets go takes longer than a key's repeat to press again

        QVERIFY(w.pressWhenOn(card1));
        QTRY_COMPARE_WITH_TIMEOUT(game.AnimalList.size(), 2, Settled);
        QCOMPARE(game.Mistakes, 1);
        QTRY_COMPARE(waysStored(history), (QStringList{"scanning", "scanning"}));
    }

    // Two switches: Space moves the highlight, Enter chooses; nothing moves
    // by itself.
    void twoSwitchesMoveAndChoose()
    {
        QTemporaryDir dir;
        Window w(dir.filePath(QStringLiteral("history.sqlite")), ui::qt::AccessSettings::Mode::TwoSwitches);
        QVERIFY(w.ready);
        w.choose({3, 5});
        w.window.action(MenuId::Start)->trigger();
        const game::Game &game = w.game();
        auto *card1 = w.widget(QStringLiteral("Label1"));
        QTRY_VERIFY_WITH_TIMEOUT(w.highlightOn(w.picture()), Settled); // after the rest, the first
        QTest::qWait(2 * 1500);
        QVERIFY(w.highlightOn(w.picture()));
        int moves = 0;
        while (!w.highlightOn(card1) && moves < 4) {
            QVERIFY(key("key", "space"));
            ++moves;
            QTest::qWait(300);
        }
        QVERIFY(w.highlightOn(card1));
        QCOMPARE(game.AnimalList.size(), 2);
        QVERIFY(key("key", "Return"));
        QTRY_COMPARE_WITH_TIMEOUT(game.AnimalList.size(), 1, Settled);
        QCOMPARE(game.Mistakes, 0);
    }

    // The real pointer, moved and left resting, starts a game on the play
    // button and names every animal; no button is ever pressed.
    void aWholeGameByDwelling()
    {
        QTemporaryDir dir;
        const QString history = dir.filePath(QStringLiteral("history.sqlite"));
        Window w(history, ui::qt::AccessSettings::Mode::Dwell);
        QVERIFY(w.ready);
        QTRY_VERIFY(w.window.keeper().isOpen());
        w.choose({3, 5, 12});
        const game::Game &game = w.game();
        auto *play = w.widget(QStringLiteral("PlayButton"));
        auto *card1 = w.widget(QStringLiteral("Label1"));
        auto *surface = w.widget(QStringLiteral("surface"));
        QVERIFY(play->isVisible());
        QVERIFY(moveTo(centreOf(play)));
        // The ring fills around the pointer while it rests.
        QTRY_VERIFY(w.widget(QStringLiteral("DwellRing")) && w.widget(QStringLiteral("DwellRing"))->isVisible());
        QTRY_COMPARE_WITH_TIMEOUT(game.AnimalList.size(), 3, Settled);

        while (!game.AnimalList.isEmpty()) {
            const qsizetype left = game.AnimalList.size();
            // Away and back, as a head turns to the next card.
            QVERIFY(moveTo(surface->mapToGlobal(QPoint(5, surface->height() - 5))));
            QTest::qWait(100);
            QVERIFY(moveTo(centreOf(card1)));
            QTRY_COMPARE_WITH_TIMEOUT(game.AnimalList.size(), left - 1, Settled);
        }
        QCOMPARE(game.Mistakes, 0);
        QCOMPARE(game.Shots, 0);
        QTRY_COMPARE(waysStored(history), (QStringList{"dwell", "dwell", "dwell"}));
    }

    // Moving off before the time is up chooses nothing; a pointer left
    // resting after a choice never chooses again, whatever comes under it.
    void aRestingPointerAnswersOnce()
    {
        QTemporaryDir dir;
        const QString history = dir.filePath(QStringLiteral("history.sqlite"));
        Window w(history, ui::qt::AccessSettings::Mode::Dwell);
        QVERIFY(w.ready);
        QTRY_VERIFY(w.window.keeper().isOpen());
        w.choose({3, 5, 12});
        w.window.action(MenuId::Tre)->trigger();
        w.window.action(MenuId::Start)->trigger();
        const game::Game &game = w.game();
        auto *card1 = w.widget(QStringLiteral("Label1"));
        auto *card2 = w.widget(QStringLiteral("Label2"));
        auto *surface = w.widget(QStringLiteral("surface"));
        QVERIFY(moveTo(surface->mapToGlobal(QPoint(5, surface->height() - 5))));
        QTest::qWait(300);

        // Passing over the right card, not resting long enough.
        for (int i = 0; i < 3; ++i) {
            QVERIFY(moveTo(centreOf(card1)));
            QTest::qWait(w.window.access().settings().dwellMilliseconds / 2);
            QVERIFY(moveTo(surface->mapToGlobal(QPoint(5, surface->height() - 5))));
            QTest::qWait(100);
        }
        QCOMPARE(game.AnimalList.size(), 3);

        // Near the card's left end: whichever card the shuffle puts in its
        // place lies under the pointer too.
        QVERIFY(moveTo(card2->mapToGlobal(QPoint(8, card2->height() / 2))));
        QTRY_COMPARE_WITH_TIMEOUT(game.Mistakes, 1, Settled);
        QTRY_VERIFY(QApplication::widgetAt(QCursor::pos()) && QApplication::widgetAt(QCursor::pos())->objectName().startsWith(QLatin1String("Label")));
        // The cards are dealt again under the pointer, which stays.
        QTest::qWait(ui::qt::Dweller::PauseMilliseconds + 3 * w.window.access().settings().dwellMilliseconds);
        QCOMPARE(game.Mistakes, 1);
        QCOMPARE(game.AnimalList.size(), 3);
        QTRY_COMPARE(waysStored(history), QStringList{"dwell"});
    }
};

QTEST_MAIN(AccessTest)
#include "tst_access.moc"

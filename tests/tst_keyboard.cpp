// Playing with the keyboard alone: focus among the cards and the picture,
// answers and skips by key, the menus, full screen and the name list.
#include "support/fakes.h"

#include "qt/fonts.h"
#include "qt/quizwindow.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QListWidget>
#include <QMenuBar>
#include <QTest>

using namespace testing;
using ui::MenuId;

namespace {

class NoPause : public ui::Pause {
public:
    void pause(int) override {}
};

// Runs something once, in the middle of the answer's animation, as a
// screen reader's request arrives while the window waits.
class InterruptedPause : public ui::Pause {
public:
    void pause(int) override
    {
        if (auto interrupt = std::exchange(during, {}))
            interrupt();
    }
    std::function<void()> during;
};

// A screen reader presses a card through its accessible action.
void pressThroughAccessibility(QWidget *card)
{
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(card);
    QVERIFY(accessible && accessible->actionInterface());
    QCOMPARE(accessible->role(), QAccessible::Button);
    accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // The press is played once the screen reader's call has returned.
    QCoreApplication::processEvents();
}

struct Window {
    explicit Window(std::unique_ptr<ui::Pause> pause = std::make_unique<NoPause>())
        : window([this, &pause] {
            ui::qt::QuizParts parts;
            auto scripted = std::make_unique<ScriptedDialogs>();
            dialogs = scripted.get();
            parts.dialogs = std::move(scripted);
            parts.pause = std::move(pause);
            return parts;
        }())
    {
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
    }

    void selectOnly(std::initializer_list<int> pictures)
    {
        for (int i = 0; i < window.model().NameList.count(); ++i)
            window.model().NameList.setChecked(i, false);
        for (int picture : pictures)
            window.model().NameList.setChecked(picture, true);
        window.sync();
    }

    // Keys go where the keyboard's focus is, as they do from a real keyboard.
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = {})
    {
        QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : &window;
        QTest::keyClick(target, key, modifiers);
    }

    // Tabs until the keyboard has selected the card with the given caption.
    bool tabToCard(const QString &caption)
    {
        for (int tries = 0; tries < 8; ++tries) {
            key(Qt::Key_Tab);
            const int selected = game().DragLabel;
            if (selected > 0 && QApplication::focusWidget() == card(selected)
                && window.model().Label(selected).caption() == caption)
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
    QWidget *card(int i) { return window.findChild<QWidget *>(QStringLiteral("Label%1").arg(i)); }
    QWidget *picture() { return window.findChild<QWidget *>(QStringLiteral("Image1_%1").arg(game().CurrentAnimal)); }
    game::Game &game() { return window.form1().game(); }

    ScriptedDialogs *dialogs = nullptr;
    ui::qt::QuizWindow window;
};

QStringList reportTexts(const ui::Form &form)
{
    QStringList texts;
    for (const ui::PrintedLine &line : form.printed.lines())
        texts << line.text;
    return texts;
}

} // namespace

class KeyboardTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { ui::qt::installFontSubstitutions(); }

    // F10 or a lone Alt opens the menu bar on "Start"; Enter chooses it.
    void startFromTheMenuBarByKeyboard_data()
    {
        QTest::addColumn<Qt::Key>("key");
        QTest::newRow("F10") << Qt::Key_F10;
        QTest::newRow("Alt") << Qt::Key_Alt;
    }

    void startFromTheMenuBarByKeyboard()
    {
        QFETCH(Qt::Key, key);
        Window w;
        w.selectOnly({4, 9});
        w.key(key);
        QTRY_COMPARE(w.window.menuBar()->activeAction(), w.window.action(MenuId::Start));
        QTest::keyClick(w.window.menuBar(), Qt::Key_Return);
        QTRY_COMPARE(w.game().AnimalList.size(), 2);
        QVERIFY(w.window.model().Image1(w.game().CurrentAnimal).visible);
    }

    // Down on a menu of the bar opens it, and Enter chooses its item; Esc
    // leaves the bar.
    void aSubmenuCommandByKeyboard()
    {
        Window w;
        w.key(Qt::Key_F10);
        QTRY_VERIFY(w.window.menuBar()->activeAction());
        QTest::keyClick(w.window.menuBar(), Qt::Key_Escape);
        QTRY_VERIFY(!w.window.menuBar()->activeAction());
        w.key(Qt::Key_F10);
        QTRY_VERIFY(w.window.menuBar()->activeAction());
        QTest::keyClick(w.window.menuBar(), Qt::Key_Right); // Labels : 2
        QTest::keyClick(w.window.menuBar(), Qt::Key_Down);
        QMenu *labels = w.window.menu(MenuId::Labels);
        QTRY_VERIFY(labels->isVisible());
        QTest::keyClick(labels, Qt::Key_Down); // 3
        QTest::keyClick(labels, Qt::Key_Return);
        QTRY_COMPARE(w.game().LabelCount, 3);
        QCOMPARE(w.window.model().menus[MenuId::Labels].caption, QStringLiteral("Labels : 3"));
    }

    // Focus visits the picture and then the cards from the top, both ways
    // round; each card it reaches is selected and framed as by a click.
    void focusMovesInOnScreenOrderAndSelectsTheCards_data()
    {
        QTest::addColumn<Qt::Key>("forward");
        QTest::addColumn<Qt::Key>("backward");
        QTest::newRow("tab") << Qt::Key_Tab << Qt::Key_Backtab;
        QTest::newRow("right and left") << Qt::Key_Right << Qt::Key_Left;
        QTest::newRow("down and up") << Qt::Key_Down << Qt::Key_Up;
    }

    void focusMovesInOnScreenOrderAndSelectsTheCards()
    {
        QFETCH(Qt::Key, forward);
        QFETCH(Qt::Key, backward);
        Window w;
        w.window.action(MenuId::Tre)->trigger();
        w.window.action(MenuId::Start)->trigger();
        const ui::Form &form = w.window.model();
        std::vector<int> fromTop{1, 2, 3};
        std::sort(fromTop.begin(), fromTop.end(), [&](int a, int b) { return form.Label(a).top < form.Label(b).top; });

        w.key(forward);
        QCOMPARE(QApplication::focusWidget(), w.picture());
        QCOMPARE(w.game().DragLabel, 0);
        for (int card : fromTop) {
            w.key(forward);
            QCOMPARE(w.game().DragLabel, card);
            QVERIFY(form.HiLiteShape.visible);
            QCOMPARE(form.HiLiteShape.left, form.Label(card).left - 100);
            QCOMPARE(form.HiLiteShape.top, form.Label(card).top - 100);
            QVERIFY(form.Label(card).z > form.Image1(w.game().CurrentAnimal).z);
        }
        w.key(forward);
        QCOMPARE(QApplication::focusWidget(), w.picture()); // round again
        w.key(backward);
        QCOMPARE(w.game().DragLabel, fromTop.back());
        w.key(backward);
        QCOMPARE(w.game().DragLabel, fromTop.at(1));
        QCOMPARE(w.game().Shots, 0);
    }

    // A whole game by keyboard, counted exactly as the same answers by drops.
    void aWholeGameByKeyboardEndsInTheReport()
    {
        Window w;
        w.selectOnly({4, 9, 12});
        w.window.action(MenuId::Start)->trigger();
        const int firstAnimal = w.game().CurrentAnimal;
        const ui::Form &form = w.window.model();

        QVERIFY(w.tabToCard(w.wrongName()));
        const int wrongCard = w.game().DragLabel;
        w.key(Qt::Key_Return);
        QCOMPARE(w.game().Shots, 1);
        QCOMPARE(w.game().Mistakes, 1);
        QCOMPARE(w.game().CurrentAnimal, firstAnimal);
        QVERIFY2(!form.HiLiteShape.visible, "the feedback hid the frame");
        QCOMPARE(form.Label(wrongCard).left, form.Image1(firstAnimal).left + form.Image1(firstAnimal).width + 100);

        for (int named = 1; named <= 3; ++named) {
            QVERIFY(w.tabToCard(w.rightName()));
            w.key(named == 2 ? Qt::Key_Enter : Qt::Key_Space);
            QCOMPARE(w.game().AnimalList.size(), 3 - named);
        }
        QCOMPARE(w.game().Shots, 4);
        QCOMPARE(w.game().Mistakes, 1);
        QCOMPARE(reportTexts(form),
                 (QStringList{" REPORT & STATS  ", " Total shots :  4", " Mistakes :  1", " Score :  75%"}));
        for (int i = 1; i <= 3; ++i)
            QVERIFY(!form.Label(i).visible);
        // Nothing is left to answer: the keys do nothing more.
        w.key(Qt::Key_Tab);
        w.key(Qt::Key_Return);
        QCOMPARE(w.game().Shots, 4);
    }

    // Card 1 always carries the right name. After a right answer the keys
    // rest on the new picture, with the ring, where Enter only skips: Enter
    // alone gives nothing away, and never counts as an answer.
    void enterAloneAfterARightAnswerGivesNothingAway()
    {
        Window w;
        w.selectOnly({1, 2, 3, 4, 5, 6, 7, 8});
        w.window.action(MenuId::Start)->trigger();
        QVERIFY(w.tabToCard(w.rightName()));
        w.key(Qt::Key_Return);
        QCOMPARE(w.game().AnimalList.size(), 7);
        QCOMPARE(QApplication::focusWidget(), w.picture());
        QVERIFY(w.window.findChild<QWidget *>(QStringLiteral("FocusRing"))->isVisible());
        for (int press = 0; press < 6; ++press) {
            w.key(Qt::Key_Return);
            QCOMPARE(QApplication::focusWidget(), w.picture());
        }
        QCOMPARE(w.game().Shots, 1);
        QCOMPARE(w.game().AnimalList.size(), 7);
        // The next key goes on to the top card, as at the start of a game.
        w.key(Qt::Key_Tab);
        const ui::Form &form = w.window.model();
        QCOMPARE(form.Label(w.game().DragLabel).top, 200.0F);
    }

    // A screen reader reads the cards in their order on the screen, from the
    // top, as the keys visit them: not card 1, the right one, first.
    void aScreenReaderMeetsTheCardsFromTheTop()
    {
        Window w;
        w.window.action(MenuId::Tre)->trigger();
        w.selectOnly({1, 2, 3, 4, 5, 6, 7, 8});
        w.window.action(MenuId::Start)->trigger();
        QWidget *surface = w.window.findChild<QWidget *>(QStringLiteral("surface"));
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(surface);
        for (int animal = 0; animal < 6; ++animal) {
            QList<int> tops;
            for (int i = 0; i < accessible->childCount(); ++i) {
                QAccessibleInterface *child = accessible->child(i);
                QCOMPARE(accessible->indexOfChild(child), i);
                if (child->role() == QAccessible::Button && !child->state().invisible)
                    tops << child->rect().top();
            }
            QCOMPARE(tops.size(), 3);
            QVERIFY(std::is_sorted(tops.begin(), tops.end()));
            w.picture()->setFocus();
            w.key(Qt::Key_Return); // the next animal
        }
    }

    // Before the first game the play button is reached by the keys and
    // starts a game with Enter; the keys then rest on the picture.
    void thePlayButtonByKeyboard()
    {
        Window w;
        w.selectOnly({4, 9, 12});
        QWidget *play = w.window.findChild<QWidget *>(QStringLiteral("PlayButton"));
        w.key(Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), play);
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(play);
        QCOMPARE(accessible->role(), QAccessible::Button);
        QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("Play"));
        w.key(Qt::Key_Return);
        QTRY_COMPARE(w.game().AnimalList.size(), 3);
        QVERIFY(!play->isVisible());
        QCOMPARE(QApplication::focusWidget(), w.picture());
    }

    // Enter on the picture skips, as a double-click on it does: nothing is
    // counted, and focus stays on the picture shown next.
    void aSkipByKeyboard()
    {
        Window w;
        w.selectOnly({4, 9, 12});
        w.window.action(MenuId::Start)->trigger();
        w.key(Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), w.picture());
        for (int skip = 1; skip <= 4; ++skip) {
            const int z = w.window.model().Image1(w.game().CurrentAnimal).z;
            w.key(skip % 2 ? Qt::Key_Return : Qt::Key_Space);
            QVERIFY(w.window.model().Image1(w.game().CurrentAnimal).z > z); // shown anew
            QCOMPARE(QApplication::focusWidget(), w.picture());
        }
        QCOMPARE(w.game().AnimalList.size(), 3);
        QCOMPARE(w.game().Shots, 0);
        QCOMPARE(w.game().Mistakes, 0);
    }

    // A card's press action answers as Enter does; a press or a menu
    // command that arrives during the animation is not run in its middle.
    void theAccessiblePressAnswersButNotDuringAnAnimation()
    {
        auto pause = std::make_unique<InterruptedPause>();
        InterruptedPause *interrupted = pause.get();
        Window w(std::move(pause));
        w.selectOnly({4, 9, 12});
        w.window.action(MenuId::Start)->trigger();
        QVERIFY(w.tabToCard(w.wrongName()));
        QWidget *card = w.card(w.game().DragLabel);
        interrupted->during = [&] {
            pressThroughAccessibility(card);
            w.window.action(MenuId::Start)->trigger();
        };
        pressThroughAccessibility(card);
        QVERIFY(!interrupted->during);
        QCOMPARE(w.game().Shots, 1);
        QCOMPARE(w.game().Mistakes, 1);
        QCOMPARE(w.game().AnimalList.size(), 3);
        pressThroughAccessibility(card);
        QCOMPARE(w.game().Shots, 2);
    }

    void f11TogglesFullScreenAndEscapeLeavesIt()
    {
        Window w;
        w.key(Qt::Key_F11);
        QTRY_VERIFY(w.window.isFullScreen());
        w.key(Qt::Key_F11);
        QTRY_VERIFY(!w.window.isFullScreen());
        w.key(Qt::Key_F11);
        QTRY_VERIFY(w.window.isFullScreen());
        w.key(Qt::Key_Escape);
        QTRY_VERIFY(!w.window.isFullScreen());
    }

    // Arrows move the current entry, Space toggles its check mark in the
    // model, the Menu key and Shift+F10 open the pop-up.
    void theNameListByKeyboard_data()
    {
        QTest::addColumn<Qt::Key>("menuKey");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::newRow("menu key") << Qt::Key_Menu << Qt::KeyboardModifiers();
        QTest::newRow("shift+F10") << Qt::Key_F10 << Qt::KeyboardModifiers(Qt::ShiftModifier);
    }

    void theNameListByKeyboard()
    {
        QFETCH(Qt::Key, menuKey);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        Window w;
        w.window.action(MenuId::Edit)->trigger();
        auto *list = w.window.findChild<QListWidget *>(QStringLiteral("NameList"));
        w.key(Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), list);
        const ui::CheckList &names = w.window.model().NameList;
        w.key(Qt::Key_Down);
        w.key(Qt::Key_Down);
        const int row = names.current();
        QVERIFY(row > 0);
        QVERIFY(names.isChecked(row));
        w.key(Qt::Key_Space);
        QVERIFY(!names.isChecked(row));
        w.key(Qt::Key_Space);
        QVERIFY(names.isChecked(row));
        w.key(menuKey, modifiers);
        QCOMPARE(w.dialogs->popups, QList<MenuId>{MenuId::POPnamelist});
        QCOMPARE(w.window.model().menus[MenuId::EditName].caption,
                 names.text(row) + QStringLiteral(" - Change name"));
    }
};

QTEST_MAIN(KeyboardTest)
#include "tst_keyboard.moc"

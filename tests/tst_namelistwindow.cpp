// The name list in the real window: mouse presses, the pop-up and the check marks shown.
#include "support/fakes.h"

#include "qt/quizwindow.h"

#include <QAction>
#include <QListWidget>
#include <QMenu>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTest>
#include <QTimer>

using namespace testing;
using ui::MenuId;
using ui::qt::QuizWindow;

namespace {

// The window with its name list open; the first press on the list has made Duck current.
struct OpenList {
    // Members are initialised in declaration order, and dialogs is declared before window. So
    // scripted.get() runs before std::move empties scripted, and dialogs keeps a raw pointer to
    // the scripted dialogs the window now holds. It is null when none is passed.
    explicit OpenList(std::unique_ptr<ScriptedDialogs> scripted = nullptr)
        : dialogs(scripted.get())
        , window(std::make_unique<QuizWindow>(ui::qt::QuizParts{nullptr, std::move(scripted), nullptr, nullptr, nullptr, nullptr, {}}))
    {
        // The window is shown so that the simulated presses reach the list's viewport.
        window->show();
        // The Edit action opens the list, and the widget is then found by its object name
        // "NameList".
        window->action(MenuId::Edit)->trigger();
        list = window->findChild<QListWidget *>(QStringLiteral("NameList"));
        // A left click on row 3 makes it current, the starting state every test relies on.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rowCenter(3));
    }

    // The centre of the row's rectangle, in viewport coordinates, which is where the QTest mouse
    // calls deliver their presses.
    QPoint rowCenter(int row) const { return list->visualItemRect(list->item(row)).center(); }

    // Builds the style option an item view uses to draw a checkable row and asks the list's own
    // style where the check indicator sits. This way the press lands on the box whatever style is
    // in use.
    QPoint checkBoxCenter(int row) const
    {
        QStyleOptionViewItem option;
        option.initFrom(list->viewport());
        option.rect = list->visualItemRect(list->item(row));
        option.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
        option.text = list->item(row)->text();
        option.font = list->font();
        return list->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, list).center();
    }

    // The check state the widget shows, which may differ from the model's if syncing fails.
    Qt::CheckState shown(int row) const { return list->item(row)->checkState(); }

    ScriptedDialogs *dialogs;
    std::unique_ptr<QuizWindow> window;
    QListWidget *list = nullptr;
};

} // namespace

class NameListWindowTest : public QObject {
    Q_OBJECT

private slots:
    // Only a left press moves the current row to 7. A left press on the box also unchecks entry 7,
    // while a right press, even on the box, only opens the pop-up.
    void onlyTheLeftButtonMovesTheCurrentRow_data()
    {
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::addColumn<bool>("onCheckBox");
        QTest::addColumn<int>("current");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("popups");
        QTest::addColumn<int>("unchecked"); // the entry that loses its mark, or -1
        QTest::newRow("left") << Qt::LeftButton << false << 7 << "Goose - Change name" << 0 << -1;
        QTest::newRow("left on the check box") << Qt::LeftButton << true << 7 << "Goose - Change name" << 0 << 7;
        QTest::newRow("middle") << Qt::MiddleButton << false << 3 << "Duck - Change name" << 0 << -1;
        QTest::newRow("right opens the pop-up") << Qt::RightButton << false << 3 << "Duck - Change name" << 1 << -1;
        QTest::newRow("right on the check box") << Qt::RightButton << true << 3 << "Duck - Change name" << 1 << -1;
    }
    void onlyTheLeftButtonMovesTheCurrentRow()
    {
        QFETCH(Qt::MouseButton, button);
        QFETCH(bool, onCheckBox);
        QFETCH(int, current);
        QFETCH(QString, caption);
        QFETCH(int, popups);
        QFETCH(int, unchecked);
        OpenList open(std::make_unique<ScriptedDialogs>());
        QCOMPARE(open.list->currentRow(), 3);

        const QPoint where = onCheckBox ? open.checkBoxCenter(7) : open.rowCenter(7);
        // The press and the release are sent apart, so the current row, caption and pop-up can be
        // checked right after the press, before the release toggles any box.
        QTest::mousePress(open.list->viewport(), button, {}, where);
        QCOMPARE(open.list->currentRow(), current);
        QCOMPARE(open.window->model().NameList.current(), current);
        QCOMPARE(open.window->action(MenuId::EditName)->text(), caption);
        QCOMPARE(open.dialogs->popups.size(), popups);
        if (popups)
            QCOMPARE(open.dialogs->popups[0], MenuId::POPnamelist);
        QTest::mouseRelease(open.list->viewport(), button, {}, where);
        // The box of row 7 must act on entry 7 of the model, the one a game reads.
        const ui::CheckList &model = open.window->model().NameList;
        // Entries 1 to 20 are the pictures. Each must stay checked except the expected one, and
        // the failure message names the entry's text.
        for (int entry = 1; entry <= 20; ++entry)
            QVERIFY2(model.isChecked(entry) == (entry != unchecked), qPrintable(model.text(entry)));
        // The model and the widget must agree: 19 checked when one box was hit, otherwise 20.
        QCOMPARE(model.checkedCount(), unchecked < 0 ? 20 : 19);
        QCOMPARE(open.shown(7), unchecked < 0 ? Qt::Checked : Qt::Unchecked);
    }

    // Qt reads a lone "&" as a mnemonic and hides it; the player wrote it as a letter.
    void anAmpersandInANameShowsInTheEditNameCaption()
    {
        // The scripted rename answer contains a lone "&", which a menu would otherwise read as a
        // mnemonic.
        auto scripted = std::make_unique<ScriptedDialogs>();
        scripted->answers = QStringList{QStringLiteral("Cat & Dog")};
        OpenList open(std::move(scripted));
        // Renames the current entry, row 3.
        open.window->action(MenuId::EditName)->trigger();
        QCOMPARE(open.window->model().NameList.text(3), QStringLiteral("Cat & Dog"));

        // Clicking row 3 again rebuilds the EditName caption from the new text.
        QTest::mouseClick(open.list->viewport(), Qt::LeftButton, {}, open.rowCenter(3));
        const QString caption = open.window->model().menus[MenuId::EditName].caption;
        QCOMPARE(caption, QStringLiteral("Cat & Dog - Change name"));
        // What a menu draws: the text with its mnemonic marks taken out.
        QCOMPARE(open.window->action(MenuId::EditName)->iconText(), caption);
    }

    void popUpShowsTheCaptionOfTheEntryItActsOn()
    {
        OpenList open;
        // The Down key moves the current row from 3 to 4.
        QTest::keyClick(open.list, Qt::Key_Down); // the keys move the current row but press no button
        QMenu *popup = open.window->menu(MenuId::POPnamelist);
        QString shown;
        int polls = 0;
        QTimer poll;
        // Every 10 ms the timer reads the first action's text while the pop-up is visible, then
        // closes it so the press can return. After 500 polls without the pop-up appearing it
        // closes anyway.
        connect(&poll, &QTimer::timeout, popup, [&] {
            if (popup->isVisible()) {
                shown = popup->actions().value(0)->text();
                popup->close();
            } else if (++polls > 500) {
                popup->close(); // never shown: end the wait, the check below fails
            }
        });
        poll.start(10);
        // A right press on row 7 does not make that row current. The pop-up acts on row 4, so its
        // caption names row 4's entry and the current row stays 4.
        QTest::mousePress(open.list->viewport(), Qt::RightButton, {}, open.rowCenter(7));
        poll.stop();
        QCOMPARE(shown, QStringLiteral("Egg - Change name"));
        QCOMPARE(open.list->currentRow(), 4);
    }

    void invertAndResetShowOnTheList()
    {
        OpenList open(std::make_unique<ScriptedDialogs>());
        open.window->model().NameList.setChecked(0, true);
        // The model is changed directly here, so sync is needed to push the new check mark to the
        // widget.
        open.window->sync();

        // With entry 0 and all twenty pictures checked, Invert keeps entry 0 checked and unchecks
        // rows 1 to 20.
        open.window->action(MenuId::Invert)->trigger();
        QCOMPARE(open.shown(0), Qt::Checked);
        for (int row = 1; row <= 20; ++row)
            QCOMPARE(open.shown(row), Qt::Unchecked);

        // Reset brings the widget back to 21 rows: entry 0 unchecked, every picture checked, and
        // the list still shown.
        open.window->action(MenuId::Reset)->trigger();
        QCOMPARE(open.list->count(), 21);
        QCOMPARE(open.shown(0), Qt::Unchecked);
        for (int row = 1; row <= 20; ++row)
            QCOMPARE(open.shown(row), Qt::Checked);
        QVERIFY(open.list->isVisible());
    }

    void openingAnimalsClearsThePrintedTextFirst()
    {
        OpenList open(std::make_unique<ScriptedDialogs>());
        open.window->action(MenuId::Credits)->trigger();
        QVERIFY(!open.window->model().printed.lines().empty());
        QMenu *animals = open.window->menu(MenuId::Animals);
        // Popping up the Animals menu, before any item in it is picked, must already clear the
        // printed text.
        animals->popup(open.window->mapToGlobal(QPoint(10, 10)));
        QVERIFY(open.window->model().printed.lines().empty());
        animals->close();
    }
};

QTEST_MAIN(NameListWindowTest)
#include "tst_namelistwindow.moc"

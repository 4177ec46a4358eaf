// The name list's commands: the pop-up, renaming, inverting and resetting.
#include "support/fakes.h"

#include "game/answering.h"

#include <QTest>

#include <algorithm>

using namespace testing;
using ui::MenuId;

namespace {

// The exact text every rename prompt must show; the test compares each prompt against it, so any
// change to the wording has to be made here as well.
const QString RenamePrompt = QStringLiteral("Write a new name.\r\rChanges will take place when the game (re)starts!");

// The start-up list with three entries past picture 20, as a long Extra file leaves it.
void appendPastTwenty(Rig &rig)
{
    // Adds entries 21, 22 and 23, captioned "Name 21" to "Name 23". Entries 21 and 23 are checked
    // and 22 is left unchecked, so later checks can follow a mixed state.
    for (int i = 21; i <= 23; ++i)
        rig.form.NameList.append(QStringLiteral("Name %1").arg(i), i != 22);
}

} // namespace

class NameListTest : public QObject {
    Q_OBJECT

private slots:
    // Each row lists the answers the scripted dialogs return in turn, and the name that must end
    // up stored. An empty answer stands for both an empty entry and Cancel, and only the last
    // answer in each row is accepted.
    void renameAsksUntilItGetsAName_data()
    {
        QTest::addColumn<QStringList>("answers");
        QTest::addColumn<QString>("name");
        QTest::newRow("first answer") << QStringList{"Gatto"} << "Gatto";
        QTest::newRow("empty answers and Cancel ask again") << QStringList{"", "", "Gatto"} << "Gatto";
        QTest::newRow("a single space is a name") << QStringList{" "} << " ";
        QTest::newRow("kept as typed") << QStringList{" Big  cat "} << " Big  cat ";
        // Longer than the Extra file's loader takes: saved, it would never load back.
        QTest::newRow("too long for the file asks again") << QStringList{QString(256, u'x'), "Gatto"} << "Gatto";
        // 255 characters is the longest answer taken on the first try; the 256-character row above
        // is refused and asked again.
        QTest::newRow("the longest name") << QStringList{QString(255, u'x')} << QString(255, u'x');
    }
    void renameAsksUntilItGetsAName()
    {
        QFETCH(QStringList, answers);
        QFETCH(QString, name);
        Rig rig;
        // Entry 5 is made current and unchecked, so the test can show that renaming leaves its
        // check mark alone.
        rig.form.NameList.setCurrent(5);
        rig.form.NameList.setChecked(5, false);
        rig.dialogs.answers = answers;

        rig.form1.menuChosen(MenuId::EditName);
        // There is one prompt per scripted answer, because the command keeps asking until it gets
        // an acceptable answer.
        QCOMPARE(rig.dialogs.prompts.size(), answers.size());
        // Only over-long answers produce a message, and empty ones ask again silently. For the row
        // with 256 characters and then "Gatto" this counts 1.
        const auto tooLong = std::count_if(answers.begin(), answers.end(), [](const QString &a) { return a.size() > 255; });
        QCOMPARE(rig.dialogs.messages.size(), tooLong);
        for (const ScriptedDialogs::Shown &shown : rig.dialogs.prompts) {
            QCOMPARE(shown.text, RenamePrompt);
            // The prompt is titled with the entry's current text, which is "Cat" for entry 5 of
            // the start-up list.
            QCOMPARE(shown.title, QStringLiteral("Cat"));
        }
        // The new name lands both in the list and in the game's name table, at the same index.
        QCOMPARE(rig.form.NameList.text(5), name);
        QCOMPARE(rig.game().AnimalNames[5], name);
        QVERIFY(!rig.form.NameList.isChecked(5));
        // The next entry keeps its start-up text, so only the current entry changes.
        QCOMPARE(rig.form.NameList.text(6), QStringLiteral("Goat"));
    }

    // Entry 0 is the blank entry, and -1 means the list has no current entry.
    void renameNeedsAnAnimalEntry_data()
    {
        QTest::addColumn<int>("current");
        QTest::newRow("blank entry") << 0;
        QTest::newRow("no entry") << -1;
    }
    void renameNeedsAnAnimalEntry()
    {
        QFETCH(int, current);
        Rig rig;
        rig.form.NameList.setCurrent(current);
        const auto entries = rig.form.NameList.entries();
        const names::Names names = rig.game().AnimalNames;
        rig.form1.menuChosen(MenuId::EditName);
        QVERIFY(rig.dialogs.prompts.isEmpty());
        // The entries are compared whole, texts and check marks together, so neither may change
        // when no prompt appears.
        QVERIFY(rig.form.NameList.entries() == entries);
        QCOMPARE(rig.game().AnimalNames, names);
    }

    // Picture 20 is the last index the name table has a slot for; entries past it exist only in
    // the list.
    void renamePastPictureTwentyChangesOnlyTheList_data()
    {
        QTest::addColumn<int>("entry");
        QTest::addColumn<bool>("hasSlot");
        QTest::newRow("picture 20") << 20 << true;
        QTest::newRow("first entry past it") << 21 << false;
        QTest::newRow("last entry") << 23 << false;
    }
    void renamePastPictureTwentyChangesOnlyTheList()
    {
        QFETCH(int, entry);
        QFETCH(bool, hasSlot);
        Rig rig;
        appendPastTwenty(rig);
        rig.form.NameList.setCurrent(entry);
        rig.dialogs.answers = QStringList{QStringLiteral("Gatto")};
        // The title is read before renaming, since the prompt is expected to carry the entry's old
        // text.
        const QString title = rig.form.NameList.text(entry);
        // The table copy is only updated when the entry has a slot. For 21 and 23 the game's table
        // must come out exactly as it was.
        names::Names expected = rig.game().AnimalNames;
        if (hasSlot)
            expected[static_cast<size_t>(entry)] = QStringLiteral("Gatto");

        rig.form1.menuChosen(MenuId::EditName);
        QCOMPARE(rig.dialogs.prompts.size(), 1);
        QCOMPARE(rig.dialogs.prompts[0].title, title);
        QCOMPARE(rig.form.NameList.text(entry), QStringLiteral("Gatto"));
        QCOMPARE(rig.game().AnimalNames, expected);
    }

    void invertFlipsAllButTheBlankEntry_data()
    {
        QTest::addColumn<bool>("pastTwenty");
        QTest::newRow("start-up list") << false;
        QTest::newRow("entries past picture 20") << true;
    }
    void invertFlipsAllButTheBlankEntry()
    {
        QFETCH(bool, pastTwenty);
        Rig rig;
        if (pastTwenty)
            appendPastTwenty(rig);
        // The blank entry is checked first, so the test can show that Invert leaves entry 0 as it
        // is instead of flipping it.
        rig.form.NameList.setChecked(0, true);
        std::vector<bool> before;
        for (const ui::ListEntry &entry : rig.form.NameList.entries())
            before.push_back(entry.checked);

        // After one Invert, entry 0 stays checked and every other entry, the appended ones
        // included, holds the opposite of its earlier mark.
        rig.form1.menuChosen(MenuId::Invert);
        QVERIFY(rig.form.NameList.isChecked(0));
        for (int i = 1; i < rig.form.NameList.count(); ++i)
            QCOMPARE(rig.form.NameList.isChecked(i), !before[static_cast<size_t>(i)]);

        // A second Invert restores every entry's original mark, entry 0 included.
        rig.form1.menuChosen(MenuId::Invert);
        for (int i = 0; i < rig.form.NameList.count(); ++i)
            QCOMPARE(rig.form.NameList.isChecked(i), bool(before[static_cast<size_t>(i)]));
    }

    void resetKeepsRenamesAndSelectsAllTwenty()
    {
        Rig rig;
        rig.form.NameList.setCurrent(5);
        rig.dialogs.answers = QStringList{QStringLiteral("Gatto")};
        // Entry 5 is renamed through the command, so the new name reaches the game's table. Entry
        // 7 below is changed on the list only.
        rig.form1.menuChosen(MenuId::EditName);
        appendPastTwenty(rig);
        // A selection different from the reset state, so the 20 checked entries counted after
        // Reset come from the reset itself.
        rig.select({0, 2});
        rig.form.NameList.setText(7, QStringLiteral("typed over")); // the list alone, not the table
        // The list is shown so the test can check that Reset leaves it visible.
        rig.form.NameList.visible = true;

        rig.form1.menuChosen(MenuId::Reset);
        // Reset drops the entries past picture 20: the blank entry plus twenty pictures gives 21.
        QCOMPARE(rig.form.NameList.count(), 21);
        QCOMPARE(rig.form.NameList.entries()[0], (ui::ListEntry{QStringLiteral(" "), false}));
        QCOMPARE(rig.form.NameList.checkedCount(), 20);
        // The list is rebuilt from the name table. So the rename made through the command
        // survives, while the text typed over entry 7 gives way to the table's "Goose".
        QCOMPARE(rig.form.NameList.text(5), QStringLiteral("Gatto"));
        QCOMPARE(rig.form.NameList.text(7), QStringLiteral("Goose"));
        QVERIFY(rig.form.NameList.visible);
    }

    void pressOnTheListNamesTheCurrentEntry_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("current");
        QTest::addColumn<QString>("caption");
        QTest::newRow("left") << int(game::LeftButton) << 3 << "Duck - Change name";
        QTest::newRow("middle") << int(game::MiddleButton) << 3 << "Duck - Change name";
        QTest::newRow("right") << int(game::RightButton) << 3 << "Duck - Change name";
        // The caption is the entry's text followed by " - Change name". The blank entry's single
        // space gives two leading spaces, and with no entry the text is empty.
        QTest::newRow("right on the blank entry") << int(game::RightButton) << 0 << "  - Change name";
        QTest::newRow("right with no entry") << int(game::RightButton) << -1 << " - Change name";
    }
    void pressOnTheListNamesTheCurrentEntry()
    {
        QFETCH(int, button);
        QFETCH(int, current);
        QFETCH(QString, caption);
        Rig rig;
        rig.form.NameList.setCurrent(current);
        const auto entries = rig.form.NameList.entries();

        // Any button updates the caption. Only the right button opens the pop-up, and no button
        // moves the current entry or alters entries.
        rig.form1.NameList_MouseDown(button);
        QCOMPARE(rig.form.menus[MenuId::EditName].caption, caption);
        const QList<MenuId> popups = button == game::RightButton ? QList<MenuId>{MenuId::POPnamelist} : QList<MenuId>{};
        QCOMPARE(rig.dialogs.popups, popups);
        QCOMPARE(rig.form.NameList.current(), current);
        QVERIFY(rig.form.NameList.entries() == entries);
    }

    void editListAndHideOnlyShowAndHide()
    {
        Rig rig;
        rig.form.NameList.setCurrent(4);
        const auto entries = rig.form.NameList.entries();
        // Edit only shows the list and Hide only hides it; neither moves the current entry nor
        // touches the entries.
        rig.form1.menuChosen(MenuId::Edit);
        QVERIFY(rig.form.NameList.visible);
        rig.form1.menuChosen(MenuId::Hide);
        QVERIFY(!rig.form.NameList.visible);
        QCOMPARE(rig.form.NameList.current(), 4);
        QVERIFY(rig.form.NameList.entries() == entries);
    }

    void openingAnimalsClearsThePrintedText()
    {
        Rig rig;
        // Credits prints text first, so there is something for opening Animals to clear. The print
        // position must also return to the top.
        rig.form1.menuChosen(MenuId::Credits);
        QVERIFY(!rig.form.printed.lines().empty());
        rig.form1.Animals_Click();
        QVERIFY(rig.form.printed.lines().empty());
        QCOMPARE(rig.form.printed.printTop(), 0.0F);
        QVERIFY(!rig.form.NameList.visible);
    }
};

QTEST_APPLESS_MAIN(NameListTest)
#include "tst_namelist.moc"

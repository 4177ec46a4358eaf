// Start-up state, the name list's geometry and the language commands.
#include "support/fakes.h"

#include "game/showing.h"

#include <QTest>

using namespace testing;
using ui::MenuId;

// Checks the start-up state of a Rig, the first background draw, where the name list goes when the
// form activates, and the language commands with no game, during a game and after the report.
class StartupTest : public QObject {
    Q_OBJECT

private slots:
    // A Rig that has only been built: every picture, label, the name list and the highlight are
    // hidden, the English mark is on, and the name list is already filled.
    void startUpShowsNothingAndHoldsEnglish()
    {
        Rig rig;
        // Only membership is checked, so any of the four colours that
        // firstBackgroundComesFromOneDraw expects will pass.
        const auto &backs = {ui::Color{0, 64, 0}, ui::Color{64, 0, 64}, ui::Color{0, 0, 64}, ui::Color{64, 0, 0}};
        QVERIFY(std::find(backs.begin(), backs.end(), rig.form.backColor) != backs.end());
        // Picture slots run from 0 to 20 inclusive, 21 in all, while labels run from 1 to 3.
        for (int i = 0; i <= 20; ++i)
            QVERIFY(!rig.form.Image1(i).visible);
        for (int i = 1; i <= 3; ++i)
            QVERIFY(!rig.form.Label(i).visible);
        QVERIFY(!rig.form.NameList.visible);
        QVERIFY(!rig.form.HiLiteShape.visible);
        QCOMPARE(rig.form.menus[MenuId::Language].caption, QStringLiteral("Language : English"));
        QVERIFY(rig.form.menus[MenuId::English].checked);
        QCOMPARE(rig.game().LabelCount, 2);
        QVERIFY(rig.game().AnimalList.isEmpty());
        // The name list mirrors the picture slots: 21 rows, row 0 a single space left unchecked,
        // and rows 1 to 20 checked, which gives a checked count of 20.
        QCOMPARE(rig.form.NameList.count(), 21);
        QCOMPARE(rig.form.NameList.text(0), QStringLiteral(" "));
        QVERIFY(!rig.form.NameList.isChecked(0));
        QCOMPARE(rig.form.NameList.checkedCount(), 20);
        QCOMPARE(rig.form.NameList.text(20), QStringLiteral("Calf"));
    }

    void picturesWaitAtTheirPlayingPosition()
    {
        Rig rig;
        for (int i = 1; i <= 20; ++i) {
            QCOMPARE(rig.form.Image1(i).left, 200.0F);
            QCOMPARE(rig.form.Image1(i).top, 300.0F);
        }
        QCOMPARE(rig.form.Image1(0).left, 0.0F); // the empty picture is never moved
    }

    // Each row expects one colour for each quarter of [0, 1), in the same order as the list in
    // startUpShowsNothingAndHoldsEnglish. This fits index = floor(draw × 4): 0.25 × 4 = 1 gives
    // the second colour, 0.74 × 4 = 2.96 the third, and 0.9999 × 4 = 3.9996 the last.
    void firstBackgroundComesFromOneDraw_data()
    {
        QTest::addColumn<double>("draw");
        QTest::addColumn<int>("red");
        QTest::addColumn<int>("green");
        QTest::addColumn<int>("blue");
        QTest::newRow("first quarter") << 0.0 << 0 << 64 << 0;
        QTest::newRow("second quarter") << 0.25 << 64 << 0 << 64;
        QTest::newRow("third quarter") << 0.74 << 0 << 0 << 64;
        QTest::newRow("last quarter") << 0.9999 << 64 << 0 << 0;
    }
    // Exactly one value is queued, and the draw count checks that RandomBackColor takes that one
    // and no more.
    void firstBackgroundComesFromOneDraw()
    {
        QFETCH(double, draw);
        QFETCH(int, red);
        QFETCH(int, green);
        QFETCH(int, blue);
        Rig rig;
        rig.random.push({draw});
        game::RandomBackColor(rig.game());
        QCOMPARE(rig.form.backColor, (ui::Color{red, green, blue}));
        QCOMPARE(rig.random.draws, 1);
    }

    // The expected numbers are fixed shares of the outer size: top 450 = 9000 × 0.05, left 363.6 =
    // 12120 × 0.03, width the full 12120, and height 7200 = 9000 × 0.8. Activation places the list
    // but leaves it hidden.
    void nameListTakesItsPlaceFromTheOuterSize()
    {
        Rig rig;
        rig.form.outerWidth = 12120;
        rig.form.outerHeight = 9000;
        rig.form1.Form_Activate();
        QCOMPARE(rig.form.NameList.top, 450.0F);
        QCOMPARE(rig.form.NameList.left, 363.6F);
        QCOMPARE(rig.form.NameList.width, 12120.0F); // reaches past the right edge
        QCOMPARE(rig.form.NameList.height, 7200.0F);
        QVERIFY(!rig.form.NameList.visible);
    }

    // The two River Plate rows look at different pictures: 13 keeps the trailing blank of its
    // name, and 11 holds a letter outside ASCII that is built with fromUtf8.
    void languageCommandsSetNamesListAndMarks_data()
    {
        QTest::addColumn<MenuId>("command");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("picture");
        QTest::addColumn<QString>("name");
        QTest::newRow("Italian") << MenuId::Italian << "Language : Italian" << 2 << "Mucca";
        QTest::newRow("River Plate keeps the blank") << MenuId::RiverPlatan << "Language : River Plate Spanish"
                                                     << 13 << "Pollito ";
        QTest::newRow("River Plate accent") << MenuId::RiverPlatan << "Language : River Plate Spanish" << 11
                                            << QString::fromUtf8("Rat\u00f3n");
        QTest::newRow("English") << MenuId::English << "Language : English" << 20 << "Calf";
    }
    // With no game running, a language command renames every picture, both in AnimalNames and in
    // the list. It also resets the list to all 20 checked, leaves only its own menu mark on, and
    // makes no random draws.
    void languageCommandsSetNamesListAndMarks()
    {
        QFETCH(MenuId, command);
        QFETCH(QString, caption);
        QFETCH(int, picture);
        QFETCH(QString, name);
        Rig rig;
        // Turned on first, so the loop below can show that a language command clears it.
        rig.form.menus[MenuId::LoadExtra].checked = true;
        // Only picture 3 is selected, so the reset to 20 checked rows is visible.
        rig.select({3});
        rig.form1.menuChosen(command);
        QCOMPARE(rig.form.menus[MenuId::Language].caption, caption);
        QCOMPARE(rig.game().AnimalNames[static_cast<size_t>(picture)], name);
        QCOMPARE(rig.form.NameList.text(picture), name);
        QVERIFY(rig.game().AnimalNames[0].isEmpty());
        QCOMPARE(rig.form.NameList.checkedCount(), 20);
        QVERIFY(!rig.form.NameList.isChecked(0));
        for (MenuId item : {MenuId::English, MenuId::Italian, MenuId::RiverPlatan, MenuId::LoadExtra})
            QCOMPARE(rig.form.menus[item].checked, item == command);
        QVERIFY(rig.game().AnimalList.isEmpty()); // no game was running, none starts
        QCOMPARE(rig.random.draws, 0);
    }

    // A language change in a running game starts it over with all 20 animals and zero mistakes. It
    // shows the current picture with its new-language name on the first label and hides the list.
    void languageDuringAGameRestartsWithEveryAnimal()
    {
        Rig rig;
        rig.select({4, 9, 12});
        rig.form1.menuChosen(MenuId::Start);
        rig.game().Mistakes = 5;
        rig.form.NameList.visible = true;
        rig.form1.menuChosen(MenuId::Italian);
        QCOMPARE(rig.game().AnimalList.size(), 20);
        QCOMPARE(rig.game().Mistakes, 0);
        QVERIFY(rig.form.Image1(rig.game().CurrentAnimal).visible);
        QCOMPARE(rig.form.Label(1).caption(), rig.game().AnimalNames[static_cast<size_t>(rig.game().CurrentAnimal)]);
        QVERIFY(!rig.form.NameList.visible);
    }

    void languageAfterTheReportStartsNothing()
    {
        Rig rig;
        rig.select({4, 9});
        rig.form1.menuChosen(MenuId::Start);
        rig.form1.menuChosen(MenuId::Help); // hides the picture, as the report does
        // Counted after Start, so any draw made by the language command would change the value.
        const int draws = rig.random.draws;
        rig.form1.menuChosen(MenuId::RiverPlatan);
        QCOMPARE(rig.random.draws, draws);
        QCOMPARE(rig.game().AnimalList.size(), 2);
    }
};

QTEST_APPLESS_MAIN(StartupTest)
#include "tst_startup.moc"

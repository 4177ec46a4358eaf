// Starting a game, drawing the list of animals, showing one and placing its cards.
#include "support/fakes.h"

#include "game/feedback.h"
#include "game/showing.h"

#include <QTest>

#include <cmath>
#include <QSet>
#include <map>

using namespace testing;
using ui::MenuId;

namespace {

// A draw that picks index k out of n.
double pick(int k, int n)
{
    return (k + 0.5) / n;
}

// The draw that offers picture k as a wrong name.
double wrong(int k)
{
    return pick(k - 1, 19);
}

} // namespace

class ShowingTest : public QObject {
    Q_OBJECT

private slots:
    void twoSelectedAnimalsGiveTheHigherPictureFirst()
    {
        Rig rig;
        rig.select({4, 9});
        rig.random.push({0.0, 0.7, 0.7}); // background, then one draw per selected animal
        rig.form1.menuChosen(MenuId::Start);
        QCOMPARE(rig.game().AnimalList, (QList<int>{9, 4}));
    }

    void makeListInsertsEachAnimalBeforeTheDrawnPosition()
    {
        Rig rig;
        rig.select({2, 5, 7, 11});
        // 2 at 0; 5 at 0 -> [5,2]; 7 at int(0.9*2)=1 -> [5,7,2]; 11 at int(0.5*3)=1 -> [5,11,7,2]
        rig.random.push({0.3, 0.9, 0.9, 0.5});
        game::MakeList(rig.game());
        QCOMPARE(rig.game().AnimalList, (QList<int>{5, 11, 7, 2}));
        QCOMPARE(rig.random.draws, 4);
    }

    void startConsumesDrawsInTheirOrder()
    {
        Rig rig;
        rig.select({4, 9});
        rig.random.push({0.0,                  // background
                         0.5, 0.5,             // list: [9, 4]
                         pick(1, 2),           // the animal: entry 1, the egg
                         wrong(4), wrong(6),   // a clash with "Egg", then "Goat"
                         // On the dark green background no dark colour stands
                         // out: a colour is drawn again until its bright form
                         // does (and keeps the white name readable).
                         pick(2, 6), pick(3, 6), 0.0, // card 1: palette 3 refused, then 4, bright red; arranged
                         pick(4, 6), 0.0,      // card 2: palette 5, bright magenta, arranged
                         pick(0, 6), pick(3, 6), pick(1, 3)}); // card 3: palette 1 refused, then 4; last arrangement puts card 1 in slot 2
        rig.form1.menuChosen(MenuId::Start);
        game::Game &game = rig.game();
        QCOMPARE(rig.random.draws, 14);
        QCOMPARE(game.PickIndex, 1);
        QCOMPARE(game.CurrentAnimal, 4);
        QVERIFY(rig.form.Image1(4).visible);
        QCOMPARE(rig.form.Label(1).caption(), QStringLiteral("Egg"));
        QCOMPARE(rig.form.Label(2).caption(), QStringLiteral("Goat"));
        QVERIFY(rig.form.Label(1).visible && rig.form.Label(2).visible && !rig.form.Label(3).visible);
        QCOMPARE(rig.form.backColor, (ui::Color{0, 64, 0}));
        QCOMPARE(rig.form.Label(1).backColor, ui::paletteColor(12));
        QCOMPARE(rig.form.Label(2).backColor, ui::paletteColor(13));
        QCOMPARE(rig.form.Label(3).backColor, ui::paletteColor(12));
        QCOMPARE(rig.form.Label(1).top, rig.form.outerHeight / 3);
        QCOMPARE(rig.form.Label(2).top, 200.0F);
        QCOMPARE(game.Shots, 0);
        QCOMPARE(game.Mistakes, 0);
    }

    // A card never shows in a colour too close to the background's (WCAG's
    // 3:1): its colour is drawn again, one draw more each time, before the
    // card is placed. On each background the colours it can take all come.
    void aCardStandsOutAgainstEveryBackground_data()
    {
        QTest::addColumn<int>("background"); // which of the four
        QTest::addColumn<QList<int>>("colours");   // the palette colours that come
        QTest::newRow("dark green") << 0 << QList<int>{12, 13};
        QTest::newRow("dark magenta") << 1 << QList<int>{2, 3, 6};
        QTest::newRow("dark blue") << 2 << QList<int>{2, 3, 6};
        QTest::newRow("dark red") << 3 << QList<int>{2, 3, 6};
    }
    void aCardStandsOutAgainstEveryBackground()
    {
        QFETCH(int, background);
        QFETCH(QList<int>, colours);
        Rig rig;
        game::SeededRandom seeded(11);
        rig.random.then = &seeded;
        rig.form1.menuChosen(MenuId::Tre);
        rig.select({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
        rig.random.push({pick(background, 4)});
        rig.form1.menuChosen(MenuId::Start);
        QSet<int> seen;
        for (int shown = 0; shown < 100; ++shown) {
            if (shown > 0)
                rig.form1.Image1_DblClick(rig.game().CurrentAnimal);
            for (int i = 1; i <= 3; ++i) {
                const ui::Color color = rig.form.Label(i).backColor;
                QVERIFY2(ui::contrastRatio(color, rig.form.backColor) >= 3.0,
                         qPrintable(QStringLiteral("card %1 in (%2, %3, %4)").arg(i).arg(color.red).arg(color.green).arg(color.blue)));
                for (int n = 0; n < 16; ++n) {
                    if (ui::paletteColor(n) == color)
                        seen.insert(n);
                }
            }
        }
        QCOMPARE(seen, QSet<int>(colours.begin(), colours.end()));
    }

    // A name too wide for the room beside the picture is drawn smaller, then
    // on two lines, never wider than the room; one that fits is as designed.
    void aLongNameFitsBesideThePicture_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("picture");
        QTest::addColumn<float>("points"); // the size it is drawn in
        QTest::addColumn<QStringList>("lines");
        const QString forty = QStringLiteral("a very long name for a little farm horse");
        QTest::newRow("fits") << QStringLiteral("Egg") << 1 << 72.0F << QStringList{"Egg"};
        QTest::newRow("fits exactly") << QStringLiteral("Rooster") << 1 << 72.0F << QStringList{"Rooster"};
        QTest::newRow("smaller") << QStringLiteral("big red tractor") << 1 << 33.5F << QStringList{"big red tractor"};
        QTest::newRow("beside a narrow picture, larger") << QStringLiteral("big red tractor") << 4 << 54.5F
                                                         << QStringList{"big red tractor"};
        QTest::newRow("forty characters, two lines") << forty << 1 << 25.0F
                                                     << QStringList{"a very long name for", "a little farm horse"};
        QTest::newRow("no blank to break at") << QString(40, QLatin1Char('W')) << 1 << 25.0F
                                              << QStringList{QString(20, QLatin1Char('W')), QString(20, QLatin1Char('W'))};
        // Smaller than the smallest type is still better than a name cut off.
        QTest::newRow("too long even so") << QString(120, QLatin1Char('W')) << 1 << 8.0F
                                          << QStringList{QString(60, QLatin1Char('W')), QString(60, QLatin1Char('W'))};
    }
    void aLongNameFitsBesideThePicture()
    {
        QFETCH(QString, name);
        QFETCH(int, picture);
        QFETCH(float, points);
        QFETCH(QStringList, lines);
        Rig rig;
        game::SeededRandom seeded(5);
        rig.random.then = &seeded;
        rig.random.push({0.0, 0.0, 0.0, pick(1, 2)}); // background, list [9, picture], the picture
        rig.start({picture, 9});
        QCOMPARE(rig.game().CurrentAnimal, picture);
        ui::Card &card = rig.form.Label(1);
        card.setCaption(name);
        const ui::Picture &shown = rig.form.Image1(picture);
        QCOMPARE(card.left, shown.left + shown.width + 100);
        QCOMPARE(card.shownFont().size, points);
        QCOMPARE(card.lines(), lines);
        QCOMPARE(card.font().size, 72.0F); // the card's own size stays, for the swell
        QVERIFY(card.left + card.width() <= ui::Form::DesignClientWidth);
        // The swell grows a smaller name in proportion, and gives it back.
        rig.form1.Label_Click(1);
        game::PulseLabel(rig.game());
        QCOMPARE(card.shownFont().size, points);
        QCOMPARE(card.lines(), lines);
    }

    void threeCardsRedrawBothWrongNamesUntilAllDiffer()
    {
        Rig rig;
        rig.form1.menuChosen(MenuId::Tre);
        rig.select({1, 2});
        rig.random.push({0.0, 0.5, 0.5, pick(0, 2), // background, list [2, 1], the cow
                         wrong(2), wrong(3),       // card 2 clashes with "Cow"
                         wrong(5), wrong(5),       // cards 2 and 3 clash with each other
                         wrong(5), wrong(19),      // "Cat" and "Swan"
                         // Colours that stand out on the dark green at once (bright
                         // red), each followed by its card's placing.
                         pick(3, 6), 0.0, pick(3, 6), 0.0, pick(3, 6), 0.0});
        rig.form1.menuChosen(MenuId::Start);
        QCOMPARE(rig.form.Label(1).caption(), QStringLiteral("Cow"));
        QCOMPARE(rig.form.Label(2).caption(), QStringLiteral("Cat"));
        QCOMPARE(rig.form.Label(3).caption(), QStringLiteral("Swan"));
        QVERIFY(rig.form.Label(3).visible);
        QCOMPARE(rig.random.draws, 4 + 6 + 6);
    }

    void pictureTwentyIsNeverAWrongName()
    {
        Rig rig;
        rig.select({20, 1});
        rig.random.push({0.0, 0.5, 0.5, pick(0, 2), 0.99999});
        rig.form1.menuChosen(MenuId::Start);
        QCOMPARE(rig.form.Label(1).caption(), QStringLiteral("Calf")); // the right name may be Calf
        QCOMPARE(rig.form.Label(2).caption(), QStringLiteral("Swan"));
    }

    // Three cards: one draw of three slots, the card displaced goes to the
    // top. Two cards: one draw of the two top slots, the hidden third card
    // stays at the bottom.
    void arrangeLabelsPutsTheRightCardInTheDrawnSlot_data()
    {
        QTest::addColumn<int>("cards");
        QTest::addColumn<double>("draw");
        QTest::addColumn<int>("slotOfCard1");
        QTest::addColumn<int>("slotOfCard2");
        QTest::addColumn<int>("slotOfCard3");
        QTest::newRow("slot 1") << 3 << pick(0, 3) << 1 << 2 << 3;
        QTest::newRow("slot 2") << 3 << pick(1, 3) << 2 << 1 << 3;
        QTest::newRow("slot 3 moves the third card to the top") << 3 << pick(2, 3) << 3 << 2 << 1;
        QTest::newRow("two cards, slot 1") << 2 << pick(0, 2) << 1 << 2 << 3;
        QTest::newRow("two cards, slot 2") << 2 << pick(1, 2) << 2 << 1 << 3;
        QTest::newRow("two cards, the highest draw") << 2 << 0.99999 << 2 << 1 << 3;
    }
    void arrangeLabelsPutsTheRightCardInTheDrawnSlot()
    {
        QFETCH(int, cards);
        QFETCH(double, draw);
        QFETCH(int, slotOfCard1);
        QFETCH(int, slotOfCard2);
        QFETCH(int, slotOfCard3);
        Rig rig;
        game::SeededRandom seeded(1); // three cards need two different wrong names
        rig.random.then = &seeded;
        rig.form1.menuChosen(cards == 3 ? MenuId::Tre : MenuId::Two);
        rig.select({4, 9});
        rig.form1.menuChosen(MenuId::Start);
        rig.form.outerHeight = 9300;
        rig.random.push({draw});
        const int draws = rig.random.draws;
        game::ArrangeLabels(rig.game());
        QCOMPARE(rig.random.draws, draws + 1);
        const float tops[] = {200, 3100, 6200};
        QCOMPARE(rig.form.Label(1).top, tops[slotOfCard1 - 1]);
        QCOMPARE(rig.form.Label(2).top, tops[slotOfCard2 - 1]);
        QCOMPARE(rig.form.Label(3).top, tops[slotOfCard3 - 1]);
        const ui::Picture &picture = rig.form.Image1(rig.game().CurrentAnimal);
        for (int i = 1; i <= 3; ++i)
            QCOMPARE(rig.form.Label(i).left, picture.left + picture.width + 100);
    }

    // Where the right card stands must say nothing: over many animals shown
    // with a seeded generator, each slot that shows a card holds the right
    // one as often as chance gives. With two cards the right and the wrong
    // card are equally likely in each of the two places, with three the
    // right one stands in each of the three places a third of the time.
    void theRightCardIsInEachVisibleSlotByChanceAlone_data()
    {
        QTest::addColumn<int>("cards");
        QTest::addColumn<quint64>("seed");
        QTest::newRow("two cards") << 2 << quint64(20);
        QTest::newRow("two cards, another seed") << 2 << quint64(7);
        QTest::newRow("three cards") << 3 << quint64(20);
    }
    void theRightCardIsInEachVisibleSlotByChanceAlone()
    {
        QFETCH(int, cards);
        QFETCH(quint64, seed);
        Rig rig;
        game::SeededRandom seeded(seed);
        rig.random.then = &seeded;
        rig.form1.menuChosen(cards == 3 ? MenuId::Tre : MenuId::Two);
        rig.start({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20});
        constexpr int Animals = 300;
        // right[s], wrong[s]: how often slot s showed the right or a wrong card.
        std::map<float, int> right;
        std::map<float, int> wrong;
        for (int shown = 0; shown < Animals; ++shown) {
            if (shown > 0)
                rig.form1.Image1_DblClick(rig.game().CurrentAnimal); // the next animal
            for (int i = 1; i <= 3; ++i) {
                const ui::Card &card = rig.form.Label(i);
                if (card.visible)
                    ++(i == 1 ? right : wrong)[card.top];
            }
        }
        QCOMPARE(int(right.size()), cards);
        for (const auto &[top, times] : right) {
            QVERIFY2(wrong.count(top), qPrintable(QStringLiteral("the slot at %1 never holds a wrong card").arg(top)));
            // Binomial(300, 1/cards): within about 3.5 standard deviations.
            const double p = 1.0 / cards;
            const double spread = 3.5 * std::sqrt(Animals * p * (1 - p));
            QVERIFY2(std::abs(times - Animals * p) <= spread,
                     qPrintable(QStringLiteral("the right card stands at %1 in %2 of %3 animals").arg(top).arg(times).arg(Animals)));
            QCOMPARE(times + wrong.at(top), Animals); // and never stands empty
        }
    }

    void startNeedsTwoSelectedEntries_data()
    {
        QTest::addColumn<QList<int>>("selected");
        QTest::addColumn<bool>("starts");
        QTest::newRow("none") << QList<int>{} << false;
        QTest::newRow("one animal") << QList<int>{7} << false;
        QTest::newRow("blank entry and one animal") << QList<int>{0, 7} << true;
        QTest::newRow("two animals") << QList<int>{7, 8} << true;
    }
    void startNeedsTwoSelectedEntries()
    {
        QFETCH(QList<int>, selected);
        QFETCH(bool, starts);
        Rig rig;
        rig.select({});
        for (int entry : selected)
            rig.form.NameList.setChecked(entry, true);
        rig.form.NameList.visible = true;
        rig.form.printed.print(QStringLiteral("old report"));
        rig.random.push({0.9});
        rig.form1.menuChosen(MenuId::Start);
        QCOMPARE(rig.form.backColor, (ui::Color{64, 0, 0})); // the background changes either way
        QVERIFY(rig.form.printed.lines().empty());
        QCOMPARE(rig.dialogs.messages.size(), starts ? 0 : 1);
        QCOMPARE(rig.form.NameList.visible, !starts);
        if (starts) {
            QCOMPARE(rig.game().AnimalList.size(), selected.size() - selected.count(0));
        } else {
            QCOMPARE(rig.dialogs.messages[0].text, QStringLiteral("Select the animals from the list!"));
            QCOMPARE(rig.dialogs.messages[0].title, QStringLiteral("ATTENTION"));
            QVERIFY(rig.game().AnimalList.isEmpty());
        }
    }

    void failedStartLeavesTheGameRunning()
    {
        Rig rig;
        game::SeededRandom seeded(8);
        rig.random.then = &seeded;
        rig.select({4, 9, 12});
        rig.random.push({pick(2, 4)}); // dark blue
        rig.form1.menuChosen(MenuId::Start);
        const int animal = rig.game().CurrentAnimal;
        rig.game().Mistakes = 2;
        rig.select({4});
        rig.random.push({pick(0, 4)}); // dark green, on which no card of the dark blue stands out
        rig.form1.menuChosen(MenuId::Start);
        QCOMPARE(rig.game().AnimalList.size(), 3);
        QCOMPARE(rig.game().Mistakes, 2);
        QVERIFY(rig.form.Image1(animal).visible);
        QCOMPARE(rig.form.backColor, (ui::Color{0, 64, 0}));
        for (int i = 1; i <= 2; ++i)
            QVERIFY(ui::contrastRatio(rig.form.Label(i).backColor, rig.form.backColor) >= 3.0);
    }

    // Renamed or loaded lists can hold too few different names; the window
    // must not hang drawing them.
    void tooFewDifferentNamesShowFewerCards_data()
    {
        QTest::addColumn<int>("cards");
        QTest::addColumn<QString>("others");
        QTest::addColumn<int>("shown");
        QTest::newRow("two cards, every name the same") << 2 << "Calf" << 1;
        QTest::newRow("three cards, one other name") << 3 << "Bull" << 2;
        QTest::newRow("three cards, every name the same") << 3 << "Calf" << 1;
    }
    void tooFewDifferentNamesShowFewerCards()
    {
        QFETCH(int, cards);
        QFETCH(QString, others);
        QFETCH(int, shown);
        Rig rig;
        rig.form1.menuChosen(cards == 3 ? MenuId::Tre : MenuId::Two);
        for (int i = 1; i <= 19; ++i)
            rig.game().AnimalNames[static_cast<size_t>(i)] = others;
        rig.select({20, 1});
        rig.random.push({0.0, 0.5, 0.5, pick(0, 2)}); // picture 20
        rig.form1.menuChosen(MenuId::Start);
        QCOMPARE(rig.form.Label(1).caption(), QStringLiteral("Calf"));
        for (int i = 1; i <= 3; ++i)
            QCOMPARE(rig.form.Label(i).visible, i <= shown);
        for (int i = 2; i <= shown; ++i)
            QVERIFY(rig.form.Label(i).caption() != QStringLiteral("Calf"));
    }

    void aShortNameListCountsMissingEntriesAsNotSelected()
    {
        Rig rig;
        rig.form.NameList.setEntries({{QString(), false}, {QStringLiteral("a"), true}, {QStringLiteral("b"), true}});
        game::MakeList(rig.game());
        QCOMPARE(rig.game().AnimalList.size(), 2);
    }

    void theEmptyListShowsTheEmptyPicture()
    {
        Rig rig;
        rig.select({4, 9});
        rig.form1.menuChosen(MenuId::Start);
        const int shown = rig.game().CurrentAnimal;
        rig.game().AnimalList.clear();
        game::ShowAnimal(rig.game());
        QVERIFY(!rig.form.Image1(shown).visible);
        QVERIFY(rig.form.Image1(0).visible);
        QCOMPARE(rig.game().CurrentAnimal, 0);
        QCOMPARE(rig.game().PickIndex, 0);
        QCOMPARE(rig.form.Label(1).caption(), QString());
        QCOMPARE(rig.form.Label(1).left, 375.0F + 100);
    }

    void theNewPictureIsOnTopAndTheFrameHidden()
    {
        Rig rig;
        rig.select({4, 9});
        rig.form1.menuChosen(MenuId::Start);
        rig.form1.Label_Click(2);
        rig.form1.Image1_DblClick(rig.game().CurrentAnimal);
        const ui::Picture &picture = rig.form.Image1(rig.game().CurrentAnimal);
        for (int i = 1; i <= 3; ++i)
            QVERIFY(picture.z > rig.form.Label(i).z);
        QVERIFY(!rig.form.HiLiteShape.visible);
        int visiblePictures = 0;
        for (int i = 0; i <= 20; ++i)
            visiblePictures += rig.form.Image1(i).visible ? 1 : 0;
        QCOMPARE(visiblePictures, 1);
    }
};

QTEST_APPLESS_MAIN(ShowingTest)
#include "tst_showing.moc"

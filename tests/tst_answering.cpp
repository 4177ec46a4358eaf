// Selecting, dragging and double-clicking cards, skipping, and the feedback.
#include "support/fakes.h"

#include "game/answering.h"
#include "game/feedback.h"
#include "game/showing.h"

#include <QTest>

using namespace testing;
using ui::MenuId;

namespace {

// Drags card i by its top-left corner to (x, y) and lets go.
void drop(Rig &rig, int card, float x, float y)
{
    rig.form1.Label_Click(card);
    rig.form1.Form_MouseMove(game::LeftButton, x, y);
    rig.form1.Form_MouseUp();
}

void dropOnPicture(Rig &rig, int card)
{
    const ui::Picture &picture = rig.form.Image1(rig.game().CurrentAnimal);
    drop(rig, card, picture.left + 10, picture.top + 10);
}

// Presses card i at (grabX, grabY) from its corner, moves it so that its
// corner comes to (x, y), and lets go.
void dragCard(Rig &rig, int card, float grabX, float grabY, float x, float y)
{
    const ui::Card &held = rig.form.Label(card);
    rig.form1.Label_DragStart(card, held.left + grabX, held.top + grabY);
    rig.form1.Label_DragMove(game::LeftButton, (held.left + x) / 2 + grabX, (held.top + y) / 2 + grabY);
    rig.form1.Label_DragMove(game::LeftButton, x + grabX, y + grabY);
    rig.form1.Label_DragEnd();
}

void doubleClick(Rig &rig, int card)
{
    rig.form1.Label_Click(card);
    rig.form1.Label_DblClick(card);
}

} // namespace

class AnsweringTest : public QObject {
    Q_OBJECT

private slots:
    void clickFramesTheCardAndBringsItToTheFront()
    {
        Rig rig;
        rig.start({4, 9});
        rig.form1.Label_Click(2);
        const ui::Card &card = rig.form.Label(2);
        const ui::Frame &frame = rig.form.HiLiteShape;
        QCOMPARE(rig.game().DragLabel, 2);
        QVERIFY(frame.visible);
        QCOMPARE(frame.left, card.left - 100);
        QCOMPARE(frame.top, card.top - 100);
        QCOMPARE(frame.width, card.width() + 200);
        QCOMPARE(frame.height, card.height() + 200);
        QVERIFY(card.z > rig.form.Image1(rig.game().CurrentAnimal).z);
        QVERIFY(card.z > frame.z && card.z > rig.form.Label(1).z);
    }

    void onlyTheLeftButtonAloneMovesTheSelectedCard_data()
    {
        QTest::addColumn<int>("buttons");
        QTest::addColumn<bool>("clicked");
        QTest::addColumn<bool>("moves");
        QTest::newRow("left") << 1 << true << true;
        QTest::newRow("left and right") << 3 << true << false;
        QTest::newRow("right") << 2 << true << false;
        QTest::newRow("no card clicked yet") << 1 << false << false;
    }
    void onlyTheLeftButtonAloneMovesTheSelectedCard()
    {
        QFETCH(int, buttons);
        QFETCH(bool, clicked);
        QFETCH(bool, moves);
        Rig rig;
        rig.start({4, 9});
        if (clicked)
            rig.form1.Label_Click(1);
        const float left = rig.form.Label(1).left;
        rig.form1.Form_MouseMove(buttons, 1234, 567);
        QCOMPARE(rig.form.Label(1).left, moves ? 1234.0F : left);
        if (moves) {
            QCOMPARE(rig.form.Label(1).top, 567.0F);
            QCOMPARE(rig.form.HiLiteShape.left, 1134.0F);
            QCOMPARE(rig.form.HiLiteShape.top, 467.0F);
        }
    }

    // Only the card's top-left corner counts, the picture's edges included.
    void aDropIsJudgedOnlyWithTheCornerOnThePicture_data()
    {
        QTest::addColumn<float>("dx"); // from the picture's left edge, in units of its width
        QTest::addColumn<float>("dy");
        QTest::addColumn<float>("offset"); // twips added to both
        QTest::addColumn<bool>("judged");
        QTest::newRow("top-left corner") << 0.0F << 0.0F << 0.0F << true;
        QTest::newRow("right edge") << 1.0F << 0.5F << 0.0F << true;
        QTest::newRow("bottom-right corner") << 1.0F << 1.0F << 0.0F << true;
        QTest::newRow("one unit left and above") << 0.0F << 0.0F << -1.0F << false;
        QTest::newRow("one unit right and below") << 1.0F << 1.0F << 1.0F << false;
    }
    void aDropIsJudgedOnlyWithTheCornerOnThePicture()
    {
        QFETCH(float, dx);
        QFETCH(float, dy);
        QFETCH(float, offset);
        QFETCH(bool, judged);
        Rig rig;
        rig.start({4, 9});
        const ui::Picture &picture = rig.form.Image1(rig.game().CurrentAnimal);
        const float x = picture.left + dx * picture.width + offset;
        const float y = picture.top + dy * picture.height + offset;
        drop(rig, 2, x, y);
        QCOMPARE(rig.game().Shots, judged ? 1 : 0);
        QCOMPARE(rig.game().Mistakes, judged ? 1 : 0);
        if (!judged) {
            QCOMPARE(rig.form.Label(2).left, x); // stays where it was let go, framed
            QVERIFY(rig.form.HiLiteShape.visible);
            QVERIFY(rig.pause.pauses.isEmpty());
        }
    }

    // The card follows the pointer held where it was pressed, framed; the
    // point where it is held decides, not its corner.
    void aPressedCardIsHeldWhereItWasGrabbed_data()
    {
        QTest::addColumn<float>("grabX"); // from the card's corner
        QTest::addColumn<float>("grabY");
        QTest::addColumn<float>("dx");    // where the corner goes, from the picture's corner
        QTest::addColumn<float>("dy");
        QTest::addColumn<bool>("judged");
        QTest::newRow("grabbed at its corner, corner on the picture") << 0.0F << 0.0F << 10.0F << 10.0F << true;
        QTest::newRow("grabbed in the middle, corner on the picture") << 700.0F << 300.0F << 10.0F << 10.0F << true;
        // Judged where it is held: the pointer on the picture, its corner off it.
        QTest::newRow("grabbed in the middle, only the pointer on the picture") << 700.0F << 300.0F << -200.0F << 10.0F
                                                                                << true;
        QTest::newRow("grabbed at its far end, only the corner on the picture") << 3500.0F << 300.0F << 3300.0F << 10.0F
                                                                                << false;
    }
    void aPressedCardIsHeldWhereItWasGrabbed()
    {
        QFETCH(float, grabX);
        QFETCH(float, grabY);
        QFETCH(float, dx);
        QFETCH(float, dy);
        QFETCH(bool, judged);
        Rig rig;
        rig.start({4, 9});
        const ui::Picture &picture = rig.form.Image1(rig.game().CurrentAnimal);
        const ui::Card &card = rig.form.Label(2);
        rig.form1.Label_DragStart(2, card.left + grabX, card.top + grabY);
        QCOMPARE(rig.game().DragLabel, 2); // taken up as a click takes it
        QVERIFY(rig.form.HiLiteShape.visible);
        QVERIFY(card.z > picture.z);
        QCOMPARE(rig.speaker.said.size(), 1);
        const float x = picture.left + dx;
        const float y = picture.top + dy;
        rig.form1.Label_DragMove(game::LeftButton, x + grabX, y + grabY);
        QCOMPARE(card.left, x);
        QCOMPARE(card.top, y);
        QCOMPARE(rig.form.HiLiteShape.left, x - 100);
        QCOMPARE(rig.form.HiLiteShape.top, y - 100);
        QCOMPARE(rig.game().Shots, 0);
        rig.form1.Label_DragEnd();
        QCOMPARE(rig.game().Shots, judged ? 1 : 0);
        QCOMPARE(rig.game().Mistakes, judged ? 1 : 0);
        if (!judged) { // stays where it was let go, framed
            QCOMPARE(card.left, x);
            QVERIFY(rig.form.HiLiteShape.visible);
        }
        // Let go, it no longer follows the pointer.
        rig.form1.Label_DragMove(game::LeftButton, 5000, 5000);
        QVERIFY(card.left != 5000 - grabX);
    }

    // A card let go with a part of it beyond an edge of the game area would
    // be lost out of sight: it comes back wholly inside, the frame with it.
    // Both ways of dragging, and a pointer beyond each of the four edges.
    void aCardLetGoOutsideTheGameAreaComesBackInside_data()
    {
        QTest::addColumn<bool>("pressed"); // pressed on the card, or clicked and dragged on the background
        QTest::addColumn<float>("x");      // where the pointer lets go
        QTest::addColumn<float>("y");
        const float right = ui::Form::DesignClientWidth;
        const float bottom = ui::Form::DesignClientHeight;
        for (const bool pressed : {false, true}) {
            const char *way = pressed ? "pressed on the card" : "clicked, then dragged";
            QTest::addRow("%s, left edge", way) << pressed << -500.0F << 4000.0F;
            QTest::addRow("%s, top edge", way) << pressed << 9000.0F << -300.0F;
            QTest::addRow("%s, right edge", way) << pressed << right - 200 << 4000.0F;
            QTest::addRow("%s, bottom edge", way) << pressed << 9000.0F << bottom - 100;
        }
    }
    void aCardLetGoOutsideTheGameAreaComesBackInside()
    {
        QFETCH(bool, pressed);
        QFETCH(float, x);
        QFETCH(float, y);
        Rig rig;
        rig.start({4, 9});
        const ui::Card &card = rig.form.Label(2);
        if (pressed) {
            rig.form1.Label_DragStart(2, card.left + 100, card.top + 100);
            rig.form1.Label_DragMove(game::LeftButton, x, y);
            rig.form1.Label_DragEnd();
        } else {
            drop(rig, 2, x, y);
        }
        QCOMPARE(rig.game().Shots, 0);
        QVERIFY(card.left >= 0 && card.left + card.width() <= ui::Form::DesignClientWidth);
        QVERIFY(card.top >= 0 && card.top + card.height() <= ui::Form::DesignClientHeight);
        // Moved the least way: against the edge it went past.
        QVERIFY(card.left == 0 || card.top == 0 || card.left + card.width() == ui::Form::DesignClientWidth
                || card.top + card.height() == ui::Form::DesignClientHeight);
        QCOMPARE(rig.form.HiLiteShape.left, card.left - 100);
        QCOMPARE(rig.form.HiLiteShape.top, card.top - 100);
        QVERIFY(rig.form.HiLiteShape.visible);
    }

    // Only the left button alone moves a held card; a card selected
    // meanwhile by the keys ends the hold, unjudged.
    void aHeldCardFollowsOnlyTheLeftButton()
    {
        Rig rig;
        rig.start({4, 9});
        const ui::Card &card = rig.form.Label(1);
        const float left = card.left;
        rig.form1.Label_DragStart(1, card.left, card.top);
        rig.form1.Label_DragMove(game::LeftButton | game::RightButton, 300, 400);
        QCOMPARE(card.left, left);
        rig.form1.Label_Click(2);
        rig.form1.Label_DragMove(game::LeftButton, 300, 400);
        QCOMPARE(card.left, left);
        rig.form1.Label_DragEnd();
        QCOMPARE(rig.game().Shots, 0);
        // A hidden card cannot be taken up.
        rig.form1.Label_DragStart(3, rig.form.Label(3).left, rig.form.Label(3).top);
        QCOMPARE(rig.game().DragLabel, 2);
        QCOMPARE(rig.game().HeldLabel, 0);
    }

    void answersCountByHowTheyAreGiven_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<int>("card");
        QTest::addColumn<int>("shots");
        QTest::addColumn<int>("mistakes");
        QTest::addColumn<int>("left");
        QTest::newRow("right drop") << "drop" << 1 << 1 << 0 << 1;
        QTest::newRow("wrong drop") << "drop" << 2 << 1 << 1 << 2;
        QTest::newRow("right double-click") << "double-click" << 1 << 0 << 0 << 1;
        QTest::newRow("wrong double-click") << "double-click" << 2 << 0 << 1 << 2;
        // A key answer is a drop: counted as one.
        QTest::newRow("right key") << "key" << 1 << 1 << 0 << 1;
        QTest::newRow("wrong key") << "key" << 2 << 1 << 1 << 2;
        QTest::newRow("key on a card other than the selected one") << "key after another" << 2 << 1 << 1 << 2;
        // A card pressed and dragged onto the picture is a drop too.
        QTest::newRow("right card dragged") << "card drag" << 1 << 1 << 0 << 1;
        QTest::newRow("wrong card dragged") << "card drag" << 2 << 1 << 1 << 2;
        // A card chosen by a switch or a resting pointer is a double-click,
        // even when another card was selected last.
        QTest::newRow("right by scanning") << "scanning" << 1 << 0 << 0 << 1;
        QTest::newRow("wrong by scanning") << "scanning" << 2 << 0 << 1 << 2;
        QTest::newRow("right by dwell after another") << "dwell" << 1 << 0 << 0 << 1;
        QTest::newRow("wrong by dwell after another") << "dwell" << 2 << 0 << 1 << 2;
    }
    void answersCountByHowTheyAreGiven()
    {
        QFETCH(QString, way);
        QFETCH(int, card);
        QFETCH(int, shots);
        QFETCH(int, mistakes);
        QFETCH(int, left);
        Rig rig;
        rig.start({4, 9});
        const int animal = rig.game().CurrentAnimal;
        if (way == QLatin1String("drop")) {
            dropOnPicture(rig, card);
        } else if (way == QLatin1String("double-click")) {
            doubleClick(rig, card);
        } else if (way == QLatin1String("card drag")) {
            const ui::Picture &picture = rig.form.Image1(animal);
            dragCard(rig, card, 30, 40, picture.left + 10, picture.top + 10);
        } else if (way == QLatin1String("scanning")) {
            rig.form1.Label_Choose(card, ui::AnswerWay::Scanning);
            QCOMPARE(rig.recorder.answers.last().way, ui::AnswerWay::Scanning);
        } else if (way == QLatin1String("dwell")) {
            rig.form1.Label_Click(3 - card);
            const QString chosen = rig.form.Label(card).caption();
            rig.form1.Label_Choose(card, ui::AnswerWay::Dwell);
            QCOMPARE(rig.recorder.answers.last().way, ui::AnswerWay::Dwell);
            QCOMPARE(rig.recorder.answers.last().chosenName, chosen); // the card chosen, not the one selected before
        } else {
            rig.form1.Label_Click(way == QLatin1String("key") ? card : 3 - card);
            rig.form1.Label_KeyAnswer(card);
            QCOMPARE(rig.game().DragLabel, card);
        }
        QCOMPARE(rig.game().Shots, shots);
        QCOMPARE(rig.game().Mistakes, mistakes);
        QCOMPARE(rig.game().AnimalList.size(), left);
        if (left == 2) { // a wrong answer keeps the animal and puts the cards back
            QCOMPARE(rig.game().CurrentAnimal, animal);
            QCOMPARE(rig.form.Label(card).left, rig.form.Image1(animal).left + rig.form.Image1(animal).width + 100);
        } else {
            QVERIFY(!rig.game().AnimalList.contains(animal));
        }
    }

    // Nothing to put on the picture: a hidden card, no card of that number,
    // or a game that is over. Nothing is judged, counted or printed.
    void aKeyAnswerNeedsAShownCardInAGame_data()
    {
        QTest::addColumn<int>("card");
        QTest::addColumn<bool>("gameOver");
        QTest::newRow("hidden third card") << 3 << false;
        QTest::newRow("card 0") << 0 << false;
        QTest::newRow("card 4") << 4 << false;
        QTest::newRow("after the report") << 1 << true;
    }
    void aKeyAnswerNeedsAShownCardInAGame()
    {
        QFETCH(int, card);
        QFETCH(bool, gameOver);
        Rig rig;
        rig.start({4, 9});
        if (gameOver) {
            dropOnPicture(rig, 1);
            dropOnPicture(rig, 1);
            QVERIFY(rig.game().AnimalList.isEmpty());
            rig.form.Label(1).visible = true; // even if it were still shown
        }
        rig.form.printed.clear();
        const int shots = rig.game().Shots;
        const int draws = rig.random.draws;
        rig.form1.Label_KeyAnswer(card);
        QCOMPARE(rig.game().Shots, shots);
        QCOMPARE(rig.game().Mistakes, 0);
        QCOMPARE(rig.random.draws, draws);
        QVERIFY(rig.form.printed.lines().empty());
    }

    void judgingComparesCaseAndBlanks()
    {
        Rig rig;
        rig.form1.menuChosen(MenuId::RiverPlatan);
        rig.start({13, 14});
        rig.form.Label(1).setCaption(rig.form.Label(1).caption().trimmed()); // "Pollito" or "Potro"
        doubleClick(rig, 1);
        QCOMPARE(rig.game().Mistakes, 1);
        rig.form.Label(1).setCaption(rig.game().AnimalNames[static_cast<size_t>(rig.game().CurrentAnimal)].toUpper());
        doubleClick(rig, 1);
        QCOMPARE(rig.game().Mistakes, 2);
    }

    void skippingKeepsTheAnimalInPlay()
    {
        Rig rig;
        rig.start({4});
        rig.form.NameList.setChecked(0, true);
        rig.form1.menuChosen(MenuId::Start); // a game of one animal
        rig.form1.Image1_DblClick(4);
        QCOMPARE(rig.game().CurrentAnimal, 4);
        QCOMPARE(rig.game().AnimalList.size(), 1);
        QCOMPARE(rig.game().Shots + rig.game().Mistakes, 0);
        QVERIFY(rig.pause.pauses.isEmpty());
    }

    void aGameEndedByDoubleClicksReportsOnceWithoutAScore()
    {
        Rig rig;
        rig.start({4, 9});
        doubleClick(rig, 2);
        doubleClick(rig, 1);
        doubleClick(rig, 1);
        QVERIFY(rig.game().AnimalList.isEmpty());
        QCOMPARE(rig.form.printed.lines().size(), size_t{3});
        QCOMPARE(rig.form.printed.lines()[1].text, QStringLiteral(" Total shots :  0"));
        QCOMPARE(rig.form.printed.lines()[2].text, QStringLiteral(" Mistakes :  1"));
        QVERIFY(!rig.form.Label(1).visible && !rig.form.Image1(0).visible);
        rig.form.printed.clear();
        rig.form1.Form_MouseUp(); // no shots: a release on the background prints nothing
        QVERIFY(rig.form.printed.lines().empty());
    }

    void aGameEndedByADropReportsAgainOnEveryRelease()
    {
        Rig rig;
        rig.start({4, 9});
        dropOnPicture(rig, 2);
        dropOnPicture(rig, 1);
        doubleClick(rig, 1);
        QCOMPARE(rig.form.printed.lines().back().text, QStringLiteral(" Score :  50%"));
        rig.form.printed.clear();
        const int draws = rig.random.draws;
        rig.form1.Form_MouseUp();
        QCOMPARE(rig.form.printed.lines().size(), size_t{4});
        QCOMPARE(rig.random.draws, draws + 4); // the same report in new colours
        QCOMPARE(rig.game().Shots, 2);         // nothing more is judged
    }

    void theSelectedCardStaysSelectedAfterADrop()
    {
        Rig rig;
        rig.start({4, 9, 12});
        dropOnPicture(rig, 1);
        rig.form1.Form_MouseMove(game::LeftButton, 3000, 3000);
        QCOMPARE(rig.form.Label(1).left, 3000.0F);
        QVERIFY(!rig.form.HiLiteShape.visible); // the frame moves along hidden
        QCOMPARE(rig.form.HiLiteShape.left, 2900.0F);
    }

    // The empty picture's blank card is "right" for picture 0; answering it
    // must not remove an animal that is not there.
    void aRightAnswerWithNoAnimalLeftRemovesNothing()
    {
        Rig rig;
        rig.start({4, 9});
        rig.game().AnimalList.clear();
        game::ShowAnimal(rig.game());
        doubleClick(rig, 1);
        QVERIFY(rig.game().AnimalList.isEmpty());
        QCOMPARE(rig.form.printed.lines().front().text, QStringLiteral(" REPORT & STATS  "));
    }

    // A judged drop when the count is at the top of its old 16-bit range.
    void shotsDoNotWrapInALongGame()
    {
        Rig rig;
        rig.start({4, 9});
        rig.game().Shots = 32767;
        rig.game().Mistakes = 32767;
        dropOnPicture(rig, 1);
        QCOMPARE(rig.game().Shots, 32768);
        dropOnPicture(rig, 1);
        QCOMPARE(rig.form.printed.lines().back().text, QStringLiteral(" Score :  .01%"));
    }

    void aRightAnswerSwellsTheCardAndRestoresItsSize()
    {
        Rig rig;
        rig.start({4, 9});
        rig.form1.Label_Click(1);
        rig.pause.watched = &rig.form.Label(1);
        game::PulseLabel(rig.game());
        QCOMPARE(rig.pause.pauses.size(), 41);
        QCOMPARE(rig.pause.pauses.count(20), 40);
        QCOMPARE(rig.pause.pauses.last(), 1000);
        QCOMPARE(rig.pause.sizes.first(), 73.0F);
        QCOMPARE(rig.pause.sizes.last(), 112.0F);
        QCOMPARE(rig.form.Label(1).fontSize(), 72.0F);
        QVERIFY(!rig.form.HiLiteShape.visible);
    }

    // While the feedback shows, the other cards are faded: none can be taken
    // then. The card answered with is not, and none is after.
    void theOtherCardsFadeWhileTheFeedbackShows_data()
    {
        QTest::addColumn<int>("card");
        QTest::newRow("right") << 1;
        QTest::newRow("wrong") << 2;
    }
    void theOtherCardsFadeWhileTheFeedbackShows()
    {
        QFETCH(int, card);
        Rig rig;
        rig.form1.menuChosen(MenuId::Tre);
        game::SeededRandom seeded(3); // three cards need two different wrong names
        rig.random.then = &seeded;
        rig.start({4, 9});
        rig.pause.form = &rig.form;
        doubleClick(rig, card);
        QCOMPARE(rig.pause.dimmed.size(), 41);
        QList<bool> faded{true, true, true};
        faded[card - 1] = false;
        QCOMPARE(rig.pause.dimmed.count(faded), 41);
        for (int i = 1; i <= 3; ++i)
            QVERIFY(!rig.form.Label(i).dimmed);
    }

    void aWrongAnswerShowsTheSadFaceThenTheCardAgain()
    {
        Rig rig;
        rig.form1.menuChosen(MenuId::Cursive);
        rig.start({4, 9});
        const QString caption = rig.form.Label(2).caption();
        const float width = rig.form.Label(2).width();
        rig.form1.Label_Click(2);
        rig.pause.watched = &rig.form.Label(2);
        game::ShowSadFace(rig.game());
        QCOMPARE(rig.pause.captions.size(), 41);
        QCOMPARE(rig.pause.captions.count(game::SadFaceCaption), 41);
        QCOMPARE(rig.pause.faces.count(game::SadFaceFont), 41);
        QCOMPARE(rig.pause.sizes.last(), 112.0F);
        QCOMPARE(rig.form.Label(2).caption(), caption);
        QCOMPARE(rig.form.Label(2).fontName(), QStringLiteral("script mt bold"));
        QCOMPARE(rig.form.Label(2).fontSize(), 72.0F);
        QCOMPARE(rig.form.Label(2).width(), width);
        QVERIFY(!rig.form.HiLiteShape.visible);
    }
};

QTEST_APPLESS_MAIN(AnsweringTest)
#include "tst_answering.moc"

// What a child sees around the questions: the play button where no game is
// on show, the row of marks that fills as animals are named, and the smile
// over the animals named at the end of a game.
#include "support/fakes.h"

#include "game/answering.h"

#include <QTest>

using namespace testing;
using ui::MenuId;

namespace {

void answer(Rig &rig, bool right)
{
    for (int i = 1; i <= ui::Form::CardCount; ++i) {
        const bool isRight = rig.form.Label(i).caption()
                          == rig.game().AnimalNames.at(static_cast<size_t>(rig.game().CurrentAnimal));
        if (rig.form.Label(i).visible && isRight == right) {
            rig.form1.Label_Click(i);
            rig.form1.Label_DblClick(i);
            return;
        }
    }
    QFAIL("no such card");
}

bool overlaps(const ui::Rect &a, const ui::Rect &b)
{
    return a.left < b.right() && b.left < a.right() && a.top < b.bottom() && b.top < a.bottom();
}

bool insideDesignArea(const ui::Rect &r)
{
    return r.left >= 0 && r.top >= 0 && r.right() <= ui::Form::DesignClientWidth
        && r.bottom() <= ui::Form::DesignClientHeight;
}

} // namespace

class GoalTest : public QObject {
    Q_OBJECT

private slots:
    // Before the first game, after the report (once the smile has gone) and
    // after Help or Credits, which hide a game: never over a game.
    void thePlayButtonStandsWhereNoGameIsOnShow()
    {
        Rig rig;
        QVERIFY(rig.form.playButton.visible);
        rig.start({4, 9});
        QVERIFY(!rig.form.playButton.visible);
        rig.form1.menuChosen(MenuId::Help);
        QVERIFY(rig.form.playButton.visible);
        rig.form1.menuChosen(MenuId::Start);
        QVERIFY(!rig.form.playButton.visible);
        rig.select({}); // a Start that fails leaves the game as it was
        rig.form1.menuChosen(MenuId::Start);
        QVERIFY(!rig.form.playButton.visible);
        answer(rig, true);
        answer(rig, true);
        QVERIFY(rig.form.celebration.visible);
        QVERIFY(!rig.form.playButton.visible);
        rig.form1.Celebration_End();
        QVERIFY(!rig.form.celebration.visible);
        QVERIFY(rig.form.playButton.visible);
        QCOMPARE(rig.form.printed.lines().front().text, QStringLiteral(" REPORT & STATS  "));
    }

    // Large, inside the window, and clear of whatever is printed.
    void thePlayButtonKeepsClearOfThePrintedText_data()
    {
        QTest::addColumn<QString>("shown");
        QTest::newRow("nothing") << "nothing";
        QTest::newRow("report") << "report";
        QTest::newRow("help") << "help";
        QTest::newRow("credits") << "credits";
    }
    void thePlayButtonKeepsClearOfThePrintedText()
    {
        QFETCH(QString, shown);
        Rig rig;
        if (shown == QLatin1String("report")) {
            rig.start({4, 9});
            answer(rig, false);
            answer(rig, true);
            answer(rig, true);
        } else if (shown == QLatin1String("help")) {
            rig.form1.menuChosen(MenuId::Help);
        } else if (shown == QLatin1String("credits")) {
            rig.form1.menuChosen(MenuId::Credits);
        }
        const ui::Rect button = rig.form.playButtonRect();
        QVERIFY(insideDesignArea(button));
        QVERIFY(button.width >= 1200 && button.width == button.height);
        for (const ui::PrintedLine &line : rig.form.printed.lines()) {
            const ui::Size size = rig.measurer.textSize(line.text, line.font);
            QVERIFY2(!overlaps(button, {0, line.top, size.width, size.height}), qPrintable(line.text));
        }
        if (shown == QLatin1String("nothing")) {
            QCOMPARE(button.left + button.width / 2, ui::Form::DesignClientWidth / 2);
            QCOMPARE(button.top + button.height / 2, ui::Form::DesignClientHeight / 2);
        }
    }

    // One mark per animal of this game; only a right answer fills one.
    void theProgressRowFillsAsAnimalsAreNamed()
    {
        Rig rig;
        QVERIFY(!rig.form.progressRow.visible);
        rig.start({4, 9, 12});
        const ui::ProgressRow &row = rig.form.progressRow;
        QVERIFY(row.visible);
        QCOMPARE(row.total, 3);
        QCOMPARE(row.named, 0);
        answer(rig, false);
        rig.form1.Image1_DblClick(rig.game().CurrentAnimal); // a skip
        QCOMPARE(row.named, 0);
        answer(rig, true);
        QCOMPARE(row.named, 1);
        const ui::Picture &picture = rig.form.Image1(rig.game().CurrentAnimal);
        rig.form1.Label_Click(1);
        rig.form1.Form_MouseMove(game::LeftButton, picture.left, picture.top);
        rig.form1.Form_MouseUp();
        QCOMPARE(row.named, 2);
        answer(rig, true);
        QVERIFY(!row.visible); // the report takes over
        rig.start({1, 2, 3, 4, 5});
        QVERIFY(row.visible);
        QCOMPARE(row.total, 5);
        QCOMPARE(row.named, 0);
        rig.form1.menuChosen(MenuId::Help); // hides the game, and its row
        QVERIFY(!row.visible);
    }

    // The marks stand in one row inside the window, apart, whatever the
    // number of animals.
    void theMarksFitTheWindow_data()
    {
        QTest::addColumn<int>("animals");
        QTest::newRow("two") << 2;
        QTest::newRow("twenty") << 20;
        QTest::newRow("sixty") << 60;
    }
    void theMarksFitTheWindow()
    {
        QFETCH(int, animals);
        ui::ProgressRow row;
        row.total = animals;
        for (int i = 0; i < animals; ++i) {
            QVERIFY(insideDesignArea(row.mark(i)));
            QVERIFY(row.mark(i).width > 0);
            if (i > 0) {
                QVERIFY(!overlaps(row.mark(i - 1), row.mark(i)));
                QCOMPARE(row.mark(i).top, row.mark(0).top);
            }
        }
    }

    // The end of a game shows the animals named, once: not again when a
    // release prints the report anew, and not over a new game.
    void theEndShowsTheAnimalsNamedOnce()
    {
        Rig rig;
        rig.start({4, 9, 12});
        std::vector<int> named;
        for (int i = 0; i < 3; ++i) {
            named.push_back(rig.game().CurrentAnimal);
            const ui::Picture &picture = rig.form.Image1(rig.game().CurrentAnimal);
            for (int card : {2, 1}) { // a wrong drop, then the right one
                rig.form1.Label_Click(card);
                rig.form1.Form_MouseMove(game::LeftButton, picture.left, picture.top);
                rig.form1.Form_MouseUp();
            }
        }
        QVERIFY(rig.game().AnimalList.isEmpty());
        const ui::Celebration &end = rig.form.celebration;
        QVERIFY(end.visible);
        QCOMPARE(end.pictures, named);
        rig.form1.Celebration_End();
        QVERIFY(!end.visible);
        rig.form1.Form_MouseUp(); // the report again, in new colours
        QVERIFY(!end.visible);
        QVERIFY(rig.form.playButton.visible);

        rig.start({4, 9});
        answer(rig, true);
        answer(rig, true);
        QVERIFY(end.visible);
        QCOMPARE(end.pictures.size(), size_t{2});
        rig.form1.menuChosen(MenuId::Start); // before the smile has gone
        QVERIFY(!end.visible);
        rig.form1.Celebration_End();
        QVERIFY(!rig.form.playButton.visible);
        QVERIFY(rig.form.Image1(rig.game().CurrentAnimal).visible);
    }

    // The smile and the pictures stand inside the window, apart.
    void theEndsPicturesFitTheWindow_data()
    {
        QTest::addColumn<int>("animals");
        QTest::newRow("one") << 1;
        QTest::newRow("three") << 3;
        QTest::newRow("twenty") << 20;
        QTest::newRow("fifty") << 50;
    }
    void theEndsPicturesFitTheWindow()
    {
        QFETCH(int, animals);
        ui::Celebration end;
        end.pictures.assign(static_cast<size_t>(animals), 1);
        QVERIFY(insideDesignArea(end.smile()));
        for (int k = 0; k < animals; ++k) {
            const ui::Rect thumbnail = end.thumbnail(k);
            QVERIFY(insideDesignArea(thumbnail));
            QVERIFY(thumbnail.width >= 300);
            QVERIFY(!overlaps(thumbnail, end.smile()));
            for (int other = 0; other < k; ++other)
                QVERIFY(!overlaps(thumbnail, end.thumbnail(other)));
        }
    }
};

QTEST_APPLESS_MAIN(GoalTest)
#include "tst_goal.moc"

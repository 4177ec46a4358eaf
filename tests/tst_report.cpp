// The report's lines, colours and number format.
#include "support/fakes.h"

#include "game/report.h"

#include <QTest>

using namespace testing;

// Checks the score arithmetic and number format, then the report's lines, colours and positions
// through the rig's printed surface.
class ReportTest : public QObject {
    Q_OBJECT

private slots:
    // The score is (shots − mistakes) × 100 / shots in hundredths, rounded half to even, then
    // printed after a blank or a minus, with no leading zero and no trailing zeros: 32 shots and
    // 31 mistakes give 3.125, which prints as 3.12; 160 and 159 give 0.625, printed as .62; 200
    // and 201 give −0.5, printed as -.5.
    void scoreIsRoundedHalfToEvenAndWrittenPlainly_data()
    {
        QTest::addColumn<int>("shots");
        QTest::addColumn<int>("mistakes");
        QTest::addColumn<QString>("printed");
        QTest::newRow("whole") << 4 << 1 << " 75";
        QTest::newRow("repeating") << 3 << 1 << " 66.67";
        QTest::newRow("hundred") << 3 << 0 << " 100";
        QTest::newRow("zero") << 2 << 2 << " 0";
        QTest::newRow("halfway down to even") << 32 << 31 << " 3.12";
        QTest::newRow("halfway up to even") << 32 << 1 << " 96.88";
        QTest::newRow("negative") << 1 << 2 << "-100";
        QTest::newRow("below one") << 160 << 159 << " .62";
        QTest::newRow("one trailing zero dropped") << 8 << 7 << " 12.5";
        QTest::newRow("negative below one") << 200 << 201 << "-.5";
        QTest::newRow("negative fraction") << 3 << 5 << "-66.67";
    }
    void scoreIsRoundedHalfToEvenAndWrittenPlainly()
    {
        QFETCH(int, shots);
        QFETCH(int, mistakes);
        QFETCH(QString, printed);
        QCOMPARE(game::formatHundredths(game::scoreHundredths(shots, mistakes)), printed);
    }

    void countsAreWrittenWithABlankOrAMinus_data()
    {
        QTest::addColumn<qint64>("value");
        QTest::addColumn<QString>("printed");
        QTest::newRow("zero") << qint64(0) << " 0";
        QTest::newRow("positive") << qint64(12345) << " 12345";
        QTest::newRow("negative") << qint64(-3) << "-3";
    }
    void countsAreWrittenWithABlankOrAMinus()
    {
        QFETCH(qint64, value);
        QFETCH(QString, printed);
        QCOMPARE(game::formatNumber(value), printed);
    }

    void reportPrintsEachLineInItsOwnBrightColour()
    {
        Rig rig;
        rig.game().Shots = 4;
        rig.game().Mistakes = 1;
        // The help text printed first is gone afterwards: only the report's four lines remain.
        rig.form.printed.print(QStringLiteral("help text"));
        // Four queued draws, one taken for each line; the last check proves all four are used.
        rig.random.push({0.0, 0.2, 0.4, 0.99});
        game::ShowReport(rig.game());
        const auto &lines = rig.form.printed.lines();
        QCOMPARE(lines.size(), size_t{4});
        const QString texts[] = {" REPORT & STATS  ", " Total shots :  4", " Mistakes :  1", " Score :  75%"};
        const int colours[] = {10, 11, 12, 14};
        const float line = 48 * 20; // the fixed measurer's line height at 48 points
        // Each blank line adds one more line height, so the tops fall at 0, 2, 3 and 5 lines.
        const float tops[] = {0, 2 * line, 3 * line, 5 * line};
        for (size_t i = 0; i < 4; ++i) {
            QCOMPARE(lines[i].text, texts[i]);
            QCOMPARE(lines[i].color, ui::paletteColor(colours[i]));
            QCOMPARE(lines[i].top, tops[i]);
        }
        // The text colour is left at the last line's colour.
        QCOMPARE(rig.form.printed.textColor, ui::paletteColor(14));
        QCOMPARE(rig.random.draws, 4);
    }

    // With no shots the score line is left out, so there are three lines and three draws, yet the
    // print position still moves past the empty line.
    void noShotsLeaveTheScoreOut()
    {
        Rig rig;
        rig.game().Mistakes = 3;
        game::ShowReport(rig.game());
        QCOMPARE(rig.form.printed.lines().size(), size_t{3});
        QCOMPARE(rig.random.draws, 3);
        QCOMPARE(rig.form.printed.printTop(), 5 * 48 * 20.0F); // the empty line after the mistakes
    }

    // Card 3 is made visible first, so the check covers a card the game itself did not show.
    void reportHidesThePictureAndEveryCard()
    {
        Rig rig;
        rig.form1.menuChosen(ui::MenuId::Start);
        const int animal = rig.game().CurrentAnimal;
        rig.form.Label(3).visible = true;
        game::ShowReport(rig.game());
        QVERIFY(!rig.form.Image1(animal).visible);
        for (int i = 1; i <= 3; ++i)
            QVERIFY(!rig.form.Label(i).visible);
        QCOMPARE(rig.game().AnimalList.size(), 20); // the game state is left alone
    }
};

QTEST_APPLESS_MAIN(ReportTest)
#include "tst_report.moc"

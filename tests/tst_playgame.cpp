// One whole game in the real window, played with pointer events that come
// from outside the program through the X server, as a child's mouse does.
#include "qt/fonts.h"
#include "qt/quizwindow.h"
#include "support/xpointer.h"

#include <QAction>
#include <QDir>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

using namespace testing;
using ui::MenuId;

namespace {

QStringList clickAt(QPoint screen, int times)
{
    return pointTo(screen) + QStringList{QStringLiteral("click"), QStringLiteral("--repeat"), QString::number(times),
                                         QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("1")};
}

QPoint centreOf(const QWidget *widget)
{
    return widget->mapToGlobal(widget->rect().center());
}

// A point of the window's own background, clear of every visible control,
// as far from the picture as the window allows.
QPoint backgroundPoint(const QWidget *surface)
{
    for (int y = surface->height() - 10; y > 0; y -= 10) {
        for (int x = surface->width() - 10; x > 0; x -= 10) {
            if (!surface->childAt(x, y))
                return {x, y};
        }
    }
    return {-1, -1};
}

// Lets the trailing release of a click or double-click arrive and be handled.
void letInputSettle()
{
    QTest::qWait(400);
}

} // namespace

class PlayGameTest : public QObject {
    Q_OBJECT

private slots:
    void aWholeGameWithTheRealPointer()
    {
        ui::qt::installFontSubstitutions();
        ui::qt::QuizWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));

        ui::Form &form = window.model();
        const game::Game &game = window.form1().game();
        auto *surface = window.findChild<QWidget *>(QStringLiteral("surface"));
        auto *card1 = window.findChild<QWidget *>(QStringLiteral("Label1"));
        auto *card2 = window.findChild<QWidget *>(QStringLiteral("Label2"));
        auto *frame = window.findChild<QWidget *>(QStringLiteral("HiLiteShape"));
        QVERIFY(surface && card1 && card2 && frame);
        auto picture = [&] {
            return window.findChild<QWidget *>(QStringLiteral("Image1_%1").arg(game.CurrentAnimal));
        };
        auto rightName = [&] { return game.AnimalNames.at(static_cast<size_t>(game.CurrentAnimal)); };

        // A short game: the duck, the cat and the pig.
        for (int i = 0; i < form.NameList.count(); ++i)
            form.NameList.setChecked(i, i == 3 || i == 5 || i == 12);
        window.sync();
        window.action(MenuId::Start)->trigger();
        QCOMPARE(game.AnimalList.size(), 3);
        QVERIFY(picture()->isVisible());
        QCOMPARE(form.Label(1).caption(), rightName());
        QTest::qWait(200);

        // Right answer by drag: a click selects card 1, then a press on the
        // background, moves over the picture and a release there drop it.
        QVERIFY(xdotool(clickAt(centreOf(card1), 1)));
        QTRY_COMPARE_WITH_TIMEOUT(game.DragLabel, 1, Settled);
        QTRY_VERIFY(frame->isVisible());
        QVERIFY(frame->geometry().contains(card1->geometry()));
        letInputSettle();

        // A press on the picture belongs to it: pressing there and moving
        // drags nothing.
        const QPoint cardPlace = card1->pos();
        const QPoint start = backgroundPoint(surface);
        QVERIFY2(start.x() >= 0, "no free background to press on");
        const QPoint target = picture()->geometry().center();
        QVERIFY(moveTo(centreOf(picture())));
        QVERIFY(press());
        QVERIFY(moveTo(surface->mapToGlobal((picture()->geometry().center() + start) / 2)));
        QVERIFY(moveTo(surface->mapToGlobal(start)));
        QVERIFY(release());
        letInputSettle();
        QCOMPARE(card1->pos(), cardPlace);
        QCOMPARE(game.Shots, 0);
        QCOMPARE(game.AnimalList.size(), 3);

        const int firstAnimal = game.CurrentAnimal;
        QVERIFY(press()); // the pointer is still at the start

        constexpr int Steps = 5;
        for (int step = 1; step <= Steps; ++step)
            QVERIFY(moveTo(surface->mapToGlobal(start + (target - start) * step / Steps)));
        // The card's corner follows the pointer, though the pointer is now over the picture.
        QTRY_COMPARE_WITH_TIMEOUT(form.Label(1).left, float(target.x()) * ui::Form::TwipsPerPixel, Settled);
        QCOMPARE(form.Label(1).top, float(target.y()) * ui::Form::TwipsPerPixel);
        QTRY_COMPARE(card1->pos(), target);
        QCOMPARE(form.HiLiteShape.left, form.Label(1).left - 100);
        QCOMPARE(game.Shots, 0);
        QVERIFY(release());
        QTRY_COMPARE_WITH_TIMEOUT(game.AnimalList.size(), 2, Settled);
        letInputSettle();
        QCOMPARE(game.Shots, 1);
        QCOMPARE(game.Mistakes, 0);
        QVERIFY(game.CurrentAnimal != firstAnimal);
        QVERIFY(picture()->isVisible());
        QCOMPARE(form.Label(1).caption(), rightName());
        QVERIFY(!frame->isVisible());

        // Right answer by pressing on the card itself, as a child does: the
        // card follows the pointer held where it was pressed, framed, and is
        // judged when let go with its corner on the picture.
        {
            const int animal = game.CurrentAnimal;
            const QPoint grab(card1->width() / 3, card1->height() / 2);
            const QPoint from = card1->geometry().topLeft() + grab;
            const QPoint corner = picture()->geometry().topLeft() + QPoint(15, 15);
            QVERIFY(moveTo(surface->mapToGlobal(from)));
            QVERIFY(press());
            for (int step = 1; step <= Steps; ++step)
                QVERIFY(moveTo(surface->mapToGlobal(from + (corner + grab - from) * step / Steps)));
            QTRY_COMPARE_WITH_TIMEOUT(card1->pos(), corner, Settled);
            QVERIFY(frame->isVisible());
            QVERIFY(frame->geometry().contains(card1->geometry()));
            QCOMPARE(game.DragLabel, 1);
            QCOMPARE(game.Shots, 1);
            QVERIFY(release());
            QTRY_COMPARE_WITH_TIMEOUT(game.AnimalList.size(), 1, Settled);
            letInputSettle();
            QCOMPARE(game.Shots, 2);
            QCOMPARE(game.Mistakes, 0);
            QVERIFY(game.CurrentAnimal != animal);
        }

        // Wrong answer by double-click on card 2: a mistake, no shot, the
        // same animal. While the sad face shows, the player double-clicks the
        // picture to skip: that input waits for the feedback, then is handled.
        const int secondAnimal = game.CurrentAnimal;
        const int pictureZ = form.Image1(secondAnimal).z;
        QSignalSpy card2Clicks(card2, SIGNAL(clicked()));
        QSignalSpy card2DoubleClicks(card2, SIGNAL(doubleClicked()));
        QSignalSpy skips(picture(), SIGNAL(doubleClicked()));
        // Runs alongside, so that the picture's clicks come during the feedback.
        QProcess impatient;
        impatient.start(QStringLiteral("xdotool"), clickAt(centreOf(card2), 2)
                                                       + QStringList{QStringLiteral("sleep"), QStringLiteral("0.6")}
                                                       + clickAt(centreOf(picture()), 2));
        QTRY_COMPARE_WITH_TIMEOUT(impatient.state(), QProcess::NotRunning, Settled);
        QCOMPARE(impatient.exitCode(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(skips.count(), 1, Settled);
        letInputSettle();
        // The release that ends a double-click makes no second click, so the
        // frame that the feedback hid stays hidden.
        QCOMPARE(card2Clicks.count(), 1);
        QCOMPARE(card2DoubleClicks.count(), 1);
        QCOMPARE(game.DragLabel, 2);
        QCOMPARE(game.Mistakes, 1);
        QCOMPARE(game.Shots, 2);
        QVERIFY(!frame->isVisible());
        // The skip showed the one animal left again, brought to the front anew.
        QCOMPARE(skips.count(), 1);
        QVERIFY(form.Image1(secondAnimal).z > pictureZ);
        QCOMPARE(game.CurrentAnimal, secondAnimal);
        QCOMPARE(game.AnimalList.size(), 1);
        QVERIFY(picture()->isVisible());
        QCOMPARE(form.Label(1).caption(), rightName());

        // Right answer by double-click on card 1 names the last animal: the
        // report, with the two drops as the only shots.
        QVERIFY(xdotool(clickAt(centreOf(card1), 2)));
        QTRY_VERIFY_WITH_TIMEOUT(game.AnimalList.isEmpty(), Settled);
        const std::vector<ui::PrintedLine> report = form.printed.lines();
        QStringList texts;
        for (const ui::PrintedLine &line : report)
            texts << line.text;
        QCOMPARE(texts, (QStringList{QStringLiteral(" REPORT & STATS  "), QStringLiteral(" Total shots :  2"),
                                     QStringLiteral(" Mistakes :  1"), QStringLiteral(" Score :  50%")}));
        letInputSettle();
        // The release that ends the double-click belongs to the card, not the
        // background, so it does not print the report again in new colours.
        for (size_t i = 0; i < report.size(); ++i)
            QCOMPARE(form.printed.lines().at(i).color, report.at(i).color);
        QCOMPARE(game.Shots, 2);
        QCOMPARE(game.Mistakes, 1);
        QVERIFY(!card1->isVisible());
        QVERIFY(!card2->isVisible());
        QVERIFY(!picture()->isVisible());
        QVERIFY(!frame->isVisible());

        // Over the report, the smile and the three animals named, until a click.
        auto *end = window.findChild<QWidget *>(QStringLiteral("Celebration"));
        auto *play = window.findChild<QWidget *>(QStringLiteral("PlayButton"));
        QVERIFY(end->isVisible());
        QVERIFY(!play->isVisible());
        QVERIFY(QDir().mkpath(QStringLiteral(STRAWMILL_ARTIFACTS)));
        QVERIFY(window.grab().save(QStringLiteral(STRAWMILL_ARTIFACTS "/playgame-end.png")));
        QVERIFY(xdotool(clickAt(centreOf(end), 1)));
        QTRY_VERIFY_WITH_TIMEOUT(!end->isVisible(), Settled);
        QVERIFY(play->isVisible());
        QCOMPARE(form.printed.lines().size(), report.size());
        QVERIFY(window.grab().save(QStringLiteral(STRAWMILL_ARTIFACTS "/playgame-report.png")));

        // The play button starts the next game.
        QVERIFY(xdotool(clickAt(centreOf(play), 1)));
        QTRY_COMPARE_WITH_TIMEOUT(game.AnimalList.size(), 3, Settled);
        QVERIFY(picture()->isVisible());
        QVERIFY(!play->isVisible());
    }
};

QTEST_MAIN(PlayGameTest)
#include "tst_playgame.moc"

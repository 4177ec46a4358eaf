// The window at twice the design size on a real X server: a drag with the
// real pointer lands where the scaled picture is drawn and is judged.
#include "qt/fonts.h"
#include "qt/quizwindow.h"
#include "support/xpointer.h"

#include <QAction>
#include <QMenuBar>
#include <QTest>

using namespace testing;
using ui::MenuId;

class RealScaledTest : public QObject {
    Q_OBJECT

private slots:
    // Selects card 1 by a click, then drags it with real press, moves and release from bare
    // background onto the picture, at a scale of 2.0.
    void aDragAtTwiceTheDesignSizeIsJudged()
    {
        ui::qt::installFontSubstitutions();
        ui::qt::QuizWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        auto *surface = window.findChild<QWidget *>(QStringLiteral("surface"));
        // The menu bar's height is added so that the surface below it, not the whole window, gets
        // exactly twice the design size.
        window.resize(2 * 792, 2 * 544 + window.menuBar()->height());
        QTRY_COMPARE(surface->size(), QSize(2 * 792, 2 * 544));
        QCOMPARE(window.scaling().scale(), 2.0);

        ui::Form &form = window.model();
        const game::Game &game = window.form1().game();
        // Only items 3 and 5 are checked, so the game holds two animals and one right answer
        // leaves one.
        for (int i = 0; i < form.NameList.count(); ++i)
            form.NameList.setChecked(i, i == 3 || i == 5);
        window.sync();
        window.action(MenuId::Start)->trigger();
        QTest::qWait(200);
        auto *card1 = window.findChild<QWidget *>(QStringLiteral("Label1"));
        auto *picture = window.findChild<QWidget *>(QStringLiteral("Image1_%1").arg(game.CurrentAnimal));
        const ui::Picture &shown = form.Image1(game.CurrentAnimal);
        // Twice the design size makes a pixel 7.5 twips, so a picture 1500 twips wide is drawn 200
        // pixels wide.
        QCOMPARE(picture->geometry(), QRect(27, 40, qRound(shown.width / 7.5F), qRound(shown.height / 7.5F)));

        QVERIFY(moveTo(card1->mapToGlobal(card1->rect().center())));
        QVERIFY(xdotool({QStringLiteral("click"), QStringLiteral("1")}));
        QTRY_COMPARE_WITH_TIMEOUT(game.DragLabel, 1, Settled);
        // Lets the click's release be handled before the press that starts the drag.
        QTest::qWait(400);

        // From the background below the picture to the picture's lower right part.
        const QPoint start(40, surface->height() - 40);
        // The press must land on no control, so that it drags the selected card rather than going
        // to a widget.
        QVERIFY(!surface->childAt(start));
        const QPoint target = picture->geometry().bottomRight() - QPoint(10, 10);
        QVERIFY(moveTo(surface->mapToGlobal(start)));
        QVERIFY(press());
        constexpr int Steps = 5;
        // Integer steps: step 1 is start plus a fifth of the way, and step 5 reaches target
        // exactly.
        for (int step = 1; step <= Steps; ++step)
            QVERIFY(moveTo(surface->mapToGlobal(start + (target - start) * step / Steps)));
        // Twice the design size: a pixel is 7.5 twips.
        QTRY_COMPARE_WITH_TIMEOUT(form.Label(1).left, float(target.x()) * 7.5F, Settled);
        QCOMPARE(form.Label(1).top, float(target.y()) * 7.5F);
        QTRY_COMPARE(card1->pos(), target);
        // Moving alone judges nothing; only the release over the picture counts a shot.
        QCOMPARE(game.Shots, 0);
        QVERIFY(release());
        QTRY_COMPARE_WITH_TIMEOUT(game.AnimalList.size(), 1, Settled);
        QCOMPARE(game.Shots, 1);
        QCOMPARE(game.Mistakes, 0);
    }
};

QTEST_MAIN(RealScaledTest)
#include "tst_realscaled.moc"

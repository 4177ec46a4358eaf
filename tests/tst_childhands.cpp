// The game in a young child's hands, in the real window on a real X server:
// cards let go beyond the window's edges, held by their middle, taken during
// the sad face, long names, stray clicks in child mode and the parent's way
// out. Input comes from outside the program through the X server.
#include "qt/fonts.h"
#include "qt/quizwindow.h"
#include "qt/widgets.h"
#include "support/fakes.h"
#include "support/history.h"
#include "support/xpointer.h"

#include <QAction>
#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QMenuBar>
#include <QProcess>
#include <QRandomGenerator>
#include <QScreen>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace testing;
using ui::MenuId;

namespace {

QStringList clickAt(QPoint screen, int times, int button = 1)
{
    return pointTo(screen) + QStringList{QStringLiteral("click"), QStringLiteral("--repeat"), QString::number(times),
                                         QStringLiteral("--delay"), QStringLiteral("80"), QString::number(button)};
}

QPoint centreOf(const QWidget *widget)
{
    return widget->mapToGlobal(widget->rect().center());
}

// xdotool run alongside, the event loop turning meanwhile.
bool xdotoolAlongside(const QStringList &arguments, int patience = 30000)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    if (!QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, patience))
        return false;
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// A press where the pointer is, moves in steps to target, a release there.
bool dragTo(QPoint from, QPoint target)
{
    if (!moveTo(from) || !press())
        return false;
    constexpr int Steps = 6;
    for (int step = 1; step <= Steps; ++step) {
        if (!moveTo(from + (target - from) * step / Steps))
            return false;
    }
    return release();
}

QVariant firstValue(const QString &history, const QString &sql)
{
    return Look(history).column(sql).value(0);
}

// The window with a history of its own, a game of the given animals on.
struct Playing {
    explicit Playing(const QString &history, QList<int> animals = {3, 5}, QPoint at = {200, 150})
    {
        ui::qt::QuizParts parts;
        parts.historyFile = history;
        parts.dialogs = std::make_unique<ScriptedDialogs>();
        window = std::make_unique<ui::qt::QuizWindow>(std::move(parts));
        window->move(at);
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get()))
            return;
        window->activateWindow();
        if (!QTest::qWaitForWindowActive(window.get()))
            return;
        if (!QTest::qWaitFor([&] { return window->keeper().isOpen(); }, 15000))
            return;
        ui::Form &form = window->model();
        for (int i = 0; i < form.NameList.count(); ++i)
            form.NameList.setChecked(i, animals.contains(i));
        window->sync();
        ready = true;
    }
    void start()
    {
        window->action(MenuId::Start)->trigger();
        QTest::qWait(200);
    }
    const game::Game &game() const { return window->form1().game(); }
    QWidget *surface() const { return window->findChild<QWidget *>(QStringLiteral("surface")); }
    ui::qt::CardWidget *card(int i) const
    {
        return window->findChild<ui::qt::CardWidget *>(QStringLiteral("Label%1").arg(i));
    }
    QWidget *picture() const
    {
        return window->findChild<QWidget *>(QStringLiteral("Image1_%1").arg(game().CurrentAnimal));
    }
    std::unique_ptr<ui::qt::QuizWindow> window;
    bool ready = false;
};

// The text painted on a card: every line whole within it.
void checkWholeText(ui::qt::CardWidget *card, const QWidget *surface, const ui::Card &model, qreal scale)
{
    QVERIFY(card->isVisible());
    // Every letter of the name, on one line or two.
    QVERIFY(card->lines().join(QLatin1Char(' ')) == model.caption() || card->lines().join(QString()) == model.caption());
    QVERIFY2(surface->rect().contains(card->geometry()),
             qPrintable(QStringLiteral("the card at %1,%2 %3x%4 leaves the window")
                            .arg(card->x()).arg(card->y()).arg(card->width()).arg(card->height())));
    const QFontMetricsF metrics(card->paintedFont());
    const QFontMetricsF design(ui::qt::toQFont(model.shownFont()));
    qreal painted = 0;
    qreal measured = 0;
    for (const QString &line : card->lines()) {
        painted = std::max(painted, metrics.horizontalAdvance(line));
        measured = std::max(measured, design.horizontalAdvance(line) * scale);
    }
    // The text as painted is as wide as the model measured it, at the
    // window's scale, but for the rounding of type sizes and of the card's
    // width to a pixel.
    QVERIFY2(painted <= card->width() + 1 && std::abs(painted - measured) <= measured * 0.05 + 1,
             qPrintable(QStringLiteral("painted %1, measured %2, card %3").arg(painted).arg(measured).arg(card->width())));
}

} // namespace

class ChildHandsTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    int m_histories = 0;
    QString newHistory() { return m_home.filePath(QStringLiteral("history-%1.sqlite").arg(++m_histories)); }

private slots:
    void initTestCase()
    {
        isolateHome(m_home);
        ui::qt::installFontSubstitutions();
    }

    // Let go with the pointer beyond an edge of the window, a card comes
    // back wholly inside at once; nothing is counted.
    void aCardLetGoBeyondAnEdgeComesBack_data()
    {
        QTest::addColumn<int>("edge"); // 0 left, 1 top, 2 right, 3 bottom
        QTest::newRow("left") << 0;
        QTest::newRow("top") << 1;
        QTest::newRow("right") << 2;
        QTest::newRow("bottom") << 3;
    }
    void aCardLetGoBeyondAnEdgeComesBack()
    {
        QFETCH(int, edge);
        Playing p(newHistory());
        QVERIFY(p.ready);
        p.start();
        ui::qt::CardWidget *card = p.card(2);
        QWidget *surface = p.surface();
        const QRect window = QRect(surface->mapToGlobal(QPoint(0, 0)), surface->size());
        const QPoint from = centreOf(card);
        const QPoint beyond[] = {{window.left() - 60, from.y()},
                                 {from.x(), window.top() - 60},
                                 {window.right() + 60, from.y()},
                                 {from.x(), window.bottom() + 60}};
        QVERIFY(dragTo(from, beyond[edge]));
        QTest::qWait(400);
        QTRY_VERIFY_WITH_TIMEOUT(surface->rect().contains(card->geometry()), Settled);
        QVERIFY(card->isVisible());
        const ui::Card &model = p.window->model().Label(2);
        QVERIFY(model.left >= 0 && model.left + model.width() <= ui::Form::DesignClientWidth);
        QVERIFY(model.top >= 0 && model.top + model.height() <= ui::Form::DesignClientHeight);
        QCOMPARE(p.game().Shots, 0);
        QCOMPARE(p.game().Mistakes, 0);
    }

    // The right card held by its middle, let go with the pointer on the
    // photograph while its corner hangs off the picture (and the window):
    // judged right, counted and kept in the history.
    void aCardHeldByItsMiddleIsJudgedWhereItIsHeld()
    {
        const QString history = newHistory();
        Playing p(history);
        QVERIFY(p.ready);
        p.start();
        const int animal = p.game().CurrentAnimal;
        ui::qt::CardWidget *card = p.card(1);
        QWidget *picture = p.picture();
        const QPoint grab = card->rect().center();
        const QPoint target = picture->mapToGlobal(QPoint(8, picture->height() / 2));
        QVERIFY(target.x() - grab.x() < picture->mapToGlobal(QPoint(0, 0)).x()); // the corner is off the picture
        QVERIFY(dragTo(card->mapToGlobal(grab), target));
        QTRY_COMPARE_WITH_TIMEOUT(p.game().AnimalList.size(), 1, Settled);
        QVERIFY(p.game().CurrentAnimal != animal);
        QCOMPARE(p.game().Shots, 1);
        QCOMPARE(p.game().Mistakes, 0);
        QVERIFY(p.window->keeper().waitForWriter());
        QTRY_COMPARE_WITH_TIMEOUT(firstValue(history, QStringLiteral("SELECT count(*) FROM answers")).toInt(), 1, Settled);
        QCOMPARE(firstValue(history, QStringLiteral("SELECT correct || ' ' || way || ' ' || picture FROM answers")).toString(),
                 QStringLiteral("1 drop %1").arg(animal));
    }

    // The older drag, a click and then a drag on the background, still
    // judges by the card's corner, which follows the pointer: let go just
    // left of the picture, nothing is judged and the card stays there.
    void theTwoStepDragKeepsItsCornerRule()
    {
        Playing p(newHistory());
        QVERIFY(p.ready);
        p.start();
        ui::qt::CardWidget *card = p.card(2);
        QVERIFY(xdotool(clickAt(centreOf(card), 1)));
        QTRY_COMPARE_WITH_TIMEOUT(p.game().DragLabel, 2, Settled);
        QTest::qWait(800); // no double-click with what follows
        QWidget *picture = p.picture();
        const QPoint below(picture->x() + picture->width() / 2, picture->geometry().bottom() + 30);
        QVERIFY(!p.surface()->childAt(below));
        const QPoint justLeft = picture->mapToGlobal(QPoint(-3, 20));
        QVERIFY(dragTo(p.surface()->mapToGlobal(below), justLeft));
        QTest::qWait(400);
        QTRY_COMPARE_WITH_TIMEOUT(card->pos(), p.surface()->mapFromGlobal(justLeft), Settled);
        QCOMPARE(p.game().Shots, 0);
        // A little further right its corner is on the picture: a shot, a mistake.
        QVERIFY(dragTo(p.surface()->mapToGlobal(below), picture->mapToGlobal(QPoint(3, 20))));
        QTRY_COMPARE_WITH_TIMEOUT(p.game().Shots, 1, Settled);
        QTRY_COMPARE_WITH_TIMEOUT(p.game().Mistakes, 1, Settled);
    }

    // While the sad face shows the cards are faded, and one taken up and
    // dropped on the picture then is not taken: it never moves, nothing
    // more is counted or kept.
    void aCardTakenDuringTheSadFaceIsNotTaken()
    {
        const QString history = newHistory();
        Playing p(history);
        QVERIFY(p.ready);
        p.start();
        const int animal = p.game().CurrentAnimal;
        ui::qt::CardWidget *right = p.card(1);
        const ui::Picture &shown = p.window->model().Image1(animal);
        const QPoint onPicture = centreOf(p.picture());
        bool fadedDuringFeedback = false;
        QTimer::singleShot(900, [&] { fadedDuringFeedback = p.window->model().Label(1).dimmed; });
        QStringList script = clickAt(centreOf(p.card(2)), 2); // a wrong double-click: the sad face
        script << QStringLiteral("sleep") << QStringLiteral("0.3") << pointTo(centreOf(right))
               << QStringLiteral("mousedown") << QStringLiteral("1");
        const QPoint from = centreOf(right);
        for (int step = 1; step <= 5; ++step) {
            const QPoint at = from + (onPicture - from) * step / 5;
            script << QStringLiteral("mousemove") << QString::number(at.x()) << QString::number(at.y());
        }
        script << QStringLiteral("mouseup") << QStringLiteral("1");
        QVERIFY(xdotoolAlongside(script));
        QTest::qWait(3000); // the feedback, and then whatever waited for it
        QVERIFY(fadedDuringFeedback);
        QVERIFY(!p.window->model().Label(1).dimmed);
        QCOMPARE(p.game().CurrentAnimal, animal);
        QCOMPARE(p.game().AnimalList.size(), 2);
        QCOMPARE(p.game().Shots, 0);
        QCOMPARE(p.game().Mistakes, 1);
        // Where the wrong answer's shuffle put it, beside the picture.
        QCOMPARE(p.window->model().Label(1).left, shown.left + shown.width + 100);
        QVERIFY(p.window->keeper().waitForWriter());
        QCOMPARE(firstValue(history, QStringLiteral("SELECT count(*) FROM answers")).toInt(), 1);
        // Once the feedback is over a card is taken as ever.
        QVERIFY(dragTo(centreOf(right), centreOf(p.picture())));
        QTRY_COMPARE_WITH_TIMEOUT(p.game().AnimalList.size(), 1, Settled);
    }

    // Long names show whole, inside the window, at the design size, in a
    // small window and full screen on a large screen.
    void longNamesShowWhole_data()
    {
        QTest::addColumn<QSize>("client"); // empty: full screen
        if (QGuiApplication::primaryScreen()->size().width() >= 2560) {
            QTest::newRow("full screen") << QSize();
        } else {
            QTest::newRow("design size") << QSize(792, 544);
            QTest::newRow("640x480") << QSize(640, 480);
        }
    }
    void longNamesShowWhole()
    {
        QFETCH(QSize, client);
        Playing p(newHistory(), {1, 2}, {0, 0});
        QVERIFY(p.ready);
        if (client.isEmpty()) {
            p.window->setWindowState(Qt::WindowFullScreen);
            // No window manager here to give it the whole screen.
            p.window->setGeometry(QGuiApplication::primaryScreen()->geometry());
            QTRY_COMPARE(p.window->size(), QGuiApplication::primaryScreen()->size());
        } else {
            p.window->resize(client.width(), client.height() + p.window->menuBar()->height());
            QTRY_COMPARE(p.surface()->size(), client);
        }
        game::Game &game = p.window->form1().game();
        const QString forty = QStringLiteral("The big brown cow that lives by the mill");
        QCOMPARE(forty.size(), 40);
        game.AnimalNames.at(1) = QStringLiteral("big red tractor"); // beside the widest picture
        game.AnimalNames.at(2) = forty;
        p.start();
        QSet<int> seen;
        for (int tries = 0; tries < 20 && seen.size() < 2; ++tries) {
            seen.insert(p.game().CurrentAnimal);
            QTest::qWait(100);
            for (int i = 1; i <= 2; ++i)
                checkWholeText(p.card(i), p.surface(), p.window->model().Label(i), p.window->scaling().scale());
            if (QTest::currentTestFailed())
                return;
            QVERIFY(xdotool(clickAt(centreOf(p.picture()), 2))); // skip: the other animal, or this one again
            QTest::qWait(300);
        }
        QCOMPARE(seen.size(), 2);
    }

    // Esc closes the name list, as its Hide does.
    void escClosesTheNameList()
    {
        Playing p(newHistory());
        QVERIFY(p.ready);
        p.window->action(MenuId::Edit)->trigger();
        auto *list = p.window->findChild<QWidget *>(QStringLiteral("NameList"));
        QVERIFY(list);
        QTRY_VERIFY(list->isVisible());
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
        QTRY_VERIFY_WITH_TIMEOUT(!list->isVisible(), Settled);
        QVERIFY(!p.window->model().NameList.visible);
    }

    // Child mode from the play screen's full-screen button: the menu bar is
    // gone and a minute of a child's random clicks ends no game; a tap on
    // Esc does nothing, Esc held for two seconds gives the window back.
    void childModeSurvivesRandomClicksAndEscHeldLeavesIt()
    {
        const QString history = newHistory();
        Playing p(history, {1, 3, 5, 7, 9, 11});
        QVERIFY(p.ready);
        auto *fullScreen = p.window->findChild<QWidget *>(QStringLiteral("PlayFullScreen"));
        QVERIFY(fullScreen && fullScreen->isVisible());
        QVERIFY(xdotool(clickAt(centreOf(fullScreen), 1)));
        QTRY_VERIFY_WITH_TIMEOUT(p.window->childMode(), Settled);
        QTRY_VERIFY(p.window->isFullScreen());
        QVERIFY(!p.window->menuBar()->isVisible());
        QTRY_VERIFY(p.game().GameOpen);

        QRandomGenerator random(30);
        QElapsedTimer clock;
        clock.start();
        int clicks = 0;
        while (clock.elapsed() < 60000) {
            const QRect area(p.window->mapToGlobal(QPoint(0, 0)), p.window->size());
            QStringList batch;
            for (int i = 0; i < 10; ++i) {
                const QPoint at(area.left() + random.bounded(area.width()), area.top() + random.bounded(area.height()));
                const int button = random.bounded(10) < 8 ? 1 : (random.bounded(2) ? 2 : 3);
                batch << QStringLiteral("mousemove") << QString::number(at.x()) << QString::number(at.y())
                      << QStringLiteral("click") << QStringLiteral("--repeat") << QString::number(1 + random.bounded(2))
                      << QStringLiteral("--delay") << QString::number(60 + random.bounded(500)) << QString::number(button)
                      << QStringLiteral("sleep") << QString::number(0.05 + random.bounded(30) / 100.0);
                clicks += 1;
            }
            QVERIFY(xdotoolAlongside(batch));
            QVERIFY(p.window->childMode());
            QVERIFY(!p.window->menuBar()->isVisible());
        }
        QTest::qWait(2500);
        QVERIFY2(clicks >= 80, qPrintable(QString::number(clicks)));
        QVERIFY(p.window->isFullScreen());
        QVERIFY(p.window->keeper().waitForWriter());
        // Games finished, or still on; none abandoned.
        QCOMPARE(firstValue(history, QStringLiteral("SELECT count(*) FROM games WHERE finished = 0")).toInt(), 0);
        QVERIFY(firstValue(history, QStringLiteral("SELECT count(*) FROM games")).toInt() >= 1);

        p.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(p.window.get()));
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Escape"), QStringLiteral("F11"), QStringLiteral("F10")}));
        QTest::qWait(2500);
        QVERIFY(p.window->childMode());
        QVERIFY(p.window->isFullScreen());
        QVERIFY(xdotoolAlongside({QStringLiteral("keydown"), QStringLiteral("Escape"), QStringLiteral("sleep"),
                                  QStringLiteral("2.5"), QStringLiteral("keyup"), QStringLiteral("Escape")}));
        QTRY_VERIFY_WITH_TIMEOUT(!p.window->childMode(), Settled);
        QTRY_VERIFY(!p.window->isFullScreen());
        QVERIFY(p.window->menuBar()->isVisible());
    }

    // A screen of touch alone has no Esc: the lock in the corner, held for
    // two seconds, gives the window back; a tap on it does nothing.
    void theLockHeldLeavesChildMode()
    {
        Playing p(newHistory());
        QVERIFY(p.ready);
        p.window->setChildMode(true);
        QTRY_VERIFY(p.window->isFullScreen());
        auto *lock = p.window->findChild<QWidget *>(QStringLiteral("ParentLock"));
        QTRY_VERIFY(lock && lock->isVisible());
        QVERIFY(p.surface()->rect().contains(lock->geometry()));
        QVERIFY(xdotool(clickAt(centreOf(lock), 1)));
        QTest::qWait(2500);
        QVERIFY(p.window->childMode());
        QVERIFY(xdotoolAlongside(pointTo(centreOf(lock)) + QStringList{QStringLiteral("mousedown"), QStringLiteral("1"),
                                                                       QStringLiteral("sleep"), QStringLiteral("2.5"),
                                                                       QStringLiteral("mouseup"), QStringLiteral("1")}));
        QTRY_VERIFY_WITH_TIMEOUT(!p.window->childMode(), Settled);
        QVERIFY(p.window->menuBar()->isVisible());
        QVERIFY(!lock->isVisible());
    }
};

QTEST_MAIN(ChildHandsTest)
#include "tst_childhands.moc"

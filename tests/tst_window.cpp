// The real window, offscreen: what it shows and how mouse actions reach the game.
#include "ui/lastingsettings.h"
#include "support/fakes.h"

#include "game/feedback.h"
#include "qt/fonts.h"
#include "qt/quizwindow.h"

#include <QAbstractButton>
#include <QAction>
#include <QListWidget>
#include <QMenuBar>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>

#include <algorithm>

using namespace testing;
using ui::MenuId;

namespace {

// The game answers at once here, so a whole game fits in a test.
class NoPause : public ui::Pause {
public:
    void pause(int) override {}
};

// Brings the widgets in line at each step of the feedback, as the real
// pause does before it waits, and keeps how the watched card was shown.
class WatchingPause : public ui::Pause {
public:
    void pause(int) override
    {
        if (!window)
            return;
        window->sync();
        const ui::Card &model = window->model().Label(card);
        const auto *widget = window->findChild<QWidget *>(QStringLiteral("Label%1").arg(card));
        steps.append({model.caption(), model.font(), widget->size(), widget->font().pixelSize()});
    }

    struct Step {
        QString caption;
        ui::Font font;  // the model's, for the measurer
        QSize size;     // the card on the screen
        int pixelSize;  // its letters
    };
    ui::qt::QuizWindow *window = nullptr;
    int card = 1;
    QList<Step> steps;
};

struct Window {
    explicit Window(std::unique_ptr<ui::Pause> pause = std::make_unique<NoPause>())
        : window([this, &pause] {
            ui::qt::QuizParts parts;
            auto scripted = std::make_unique<ScriptedDialogs>();
            dialogs = scripted.get();
            parts.dialogs = std::move(scripted);
            parts.pause = std::move(pause);
            parts.speaker = std::make_unique<RecordingSpeaker>();
            return parts;
        }())
    {
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }

    template<typename T = QWidget>
    T *widget(const QString &name) { return window.findChild<T *>(name); }
    QWidget *card(int i) { return widget(QStringLiteral("Label%1").arg(i)); }
    QWidget *picture() { return widget(QStringLiteral("Image1_%1").arg(game().CurrentAnimal)); }
    QWidget *surface() { return widget(QStringLiteral("surface")); }
    game::Game &game() { return window.form1().game(); }
    void choose(MenuId item) { window.action(item)->trigger(); }
    void selectOnly(std::initializer_list<int> pictures)
    {
        for (int i = 0; i < window.model().NameList.count(); ++i)
            window.model().NameList.setChecked(i, false);
        for (int picture : pictures)
            window.model().NameList.setChecked(picture, true);
        window.sync();
    }
    // A point of the background that no control covers.
    QPoint background() { return {surface()->width() - 5, surface()->height() - 5}; }

    // What the window system sends for a double-click: press, release, double-click, release.
    static void doubleClick(QWidget *widget)
    {
        QTest::mouseClick(widget, Qt::LeftButton);
        QTest::mouseDClick(widget, Qt::LeftButton);
        QTest::mouseRelease(widget, Qt::LeftButton);
    }

    // Press on the background, move the selected card over the picture and let go.
    void dragOntoPicture()
    {
        QWidget *s = surface();
        const QPoint target = picture()->geometry().center();
        QTest::mousePress(s, Qt::LeftButton, {}, background());
        QTest::mouseMove(s, (background() + target) / 2);
        QTest::mouseMove(s, target);
        QTest::mouseRelease(s, Qt::LeftButton, {}, target);
    }

    ScriptedDialogs *dialogs = nullptr;
    ui::qt::QuizWindow window;
};

} // namespace

class WindowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true); // the voice setting of the machine stays out
        ui::LastingSettings::waitForWrites(); // what the last window changed, then nothing
        QSettings(QStringLiteral("Strawmill"), QStringLiteral("strawmill")).clear();
        ui::qt::installFontSubstitutions();
    }

    void startUpShowsOnlyTheBackgroundThePlayButtonAndTheMenuBar()
    {
        Window w;
        for (QWidget *child : w.surface()->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
            QVERIFY2(child->isVisible() == (child->objectName() == QLatin1String("PlayButton")
                                            || child->objectName() == QLatin1String("PlayFullScreen")),
                     qPrintable(child->objectName()));
        QCOMPARE(w.surface()->size(), QSize(792, 544));
        // Large, in the middle of the window.
        QWidget *play = w.widget(QStringLiteral("PlayButton"));
        QCOMPARE(play->geometry().center(), w.surface()->rect().center());
        QCOMPARE(play->size(), QSize(150, 150));
        QCOMPARE(w.window.windowTitle(), QStringLiteral("Strawmill"));
        QStringList captions;
        for (QAction *action : w.window.menuBar()->actions())
            captions << action->text();
        QCOMPARE(captions, (QStringList{"Start", "Labels : 2", "Case", "Font", "Voice : On", "Language : English",
                                        "Animals", "Pictures : Farm animals", "Player : Player 1", "Help", "Credits",
                                        "Website"}));
        QStringList language;
        for (QAction *action : w.window.menu(MenuId::Language)->actions())
            language << action->text() + (action->isChecked() ? "*" : "");
        QCOMPARE(language, (QStringList{"English*", "River Plate Spanish", "Italian", "Extra language"}));
        const QColor back = w.surface()->palette().color(QPalette::Window);
        QVERIFY(back == QColor(0, 64, 0) || back == QColor(64, 0, 64) || back == QColor(0, 0, 64)
                || back == QColor(64, 0, 0));
    }

    // An entry without a check state of its own is drawn with no box to click.
    void everyEntryOfTheListHasACheckBox()
    {
        Window w;
        w.choose(MenuId::Edit);
        auto *list = w.widget<QListWidget>(QStringLiteral("NameList"));
        QVERIFY(list->isVisible());
        QCOMPARE(list->count(), 21);
        for (int row = 0; row < list->count(); ++row) {
            const QVariant state = list->item(row)->data(Qt::CheckStateRole);
            QVERIFY(state.isValid());
            QCOMPARE(state.toInt(), row == 0 ? Qt::Unchecked : Qt::Checked);
        }
    }

    void startShowsOnePictureWithItsCardsBesideIt()
    {
        Window w;
        w.choose(MenuId::Start);
        QWidget *picture = w.picture();
        QVERIFY(picture->isVisible());
        QCOMPARE(picture->pos(), QPoint(13, 20)); // (200, 300) twips
        const auto &info = w.window.model().Image1(w.game().CurrentAnimal);
        QCOMPARE(picture->size(), QSize(qRound(info.width / 15), qRound(info.height / 15)));
        for (int i = 1; i <= 2; ++i) {
            QVERIFY(w.card(i)->isVisible());
            QCOMPARE(w.card(i)->x(), qRound((info.left + info.width + 100) / 15));
            QVERIFY(w.card(i)->width() > 0);
        }
        QVERIFY(!w.card(3)->isVisible());
        QCOMPARE(w.picture()->toolTip().isEmpty(), w.game().CurrentAnimal != 15);
    }

    void theDogPictureNamesItsPhotographer()
    {
        Window w;
        QCOMPARE(w.widget(QStringLiteral("Image1_15"))->toolTip(), QStringLiteral("Photo by Hans Kemperman"));
    }

    void aClickFramesTheCard()
    {
        Window w;
        w.choose(MenuId::Start);
        QTest::mouseClick(w.card(2), Qt::LeftButton);
        QWidget *frame = w.widget(QStringLiteral("HiLiteShape"));
        QVERIFY(frame->isVisible());
        const QRect card = w.card(2)->geometry();
        for (int margin : {card.left() - frame->x(), card.top() - frame->y(),
                           frame->geometry().right() - card.right(), frame->geometry().bottom() - card.bottom()})
            QVERIFY2(margin == 6 || margin == 7, "100 twips on every side");
        QCOMPARE(w.game().DragLabel, 2);
    }

    void aDragFromTheBackgroundOntoThePictureIsJudged()
    {
        Window w;
        w.selectOnly({4, 9});
        w.choose(MenuId::Start);
        QTest::mouseClick(w.card(2), Qt::LeftButton);
        w.dragOntoPicture();
        QCOMPARE(w.game().Shots, 1);
        QCOMPARE(w.game().Mistakes, 1);
    }

    void aDropOffThePictureLeavesTheCardWhereItWasLetGo()
    {
        Window w;
        w.choose(MenuId::Start);
        QTest::mouseClick(w.card(1), Qt::LeftButton);
        QWidget *s = w.surface();
        QTest::mousePress(s, Qt::LeftButton, {}, w.background());
        // Right of the widest picture, with room for the longest card.
        QTest::mouseMove(s, QPoint(452, 100));
        QTest::mouseRelease(s, Qt::LeftButton, {}, QPoint(452, 100));
        QCOMPARE(w.card(1)->pos(), QPoint(452, 100));
        QVERIFY(w.widget(QStringLiteral("HiLiteShape"))->isVisible());
        QCOMPARE(w.game().Shots, 0);
    }

    void aWholeGameByDragsAndDoubleClicksEndsInTheReport()
    {
        Window w;
        w.selectOnly({4, 9, 12});
        w.choose(MenuId::Start);
        w.doubleClick(w.card(2)); // wrong
        QTest::mouseClick(w.card(1), Qt::LeftButton);
        w.dragOntoPicture();                           // right
        w.doubleClick(w.picture()); // skip
        w.doubleClick(w.card(1));   // right
        QTest::mouseClick(w.card(1), Qt::LeftButton);
        w.dragOntoPicture();                             // right: the last one
        QVERIFY(w.game().AnimalList.isEmpty());
        QCOMPARE(w.game().Shots, 2);
        QCOMPARE(w.game().Mistakes, 1);
        QStringList lines;
        for (const auto &line : w.window.model().printed.lines())
            lines << line.text;
        QCOMPARE(lines, (QStringList{" REPORT & STATS  ", " Total shots :  2", " Mistakes :  1", " Score :  50%"}));
        for (int i = 1; i <= 3; ++i)
            QVERIFY(!w.card(i)->isVisible());
    }

    // The release that ends a double-click is no click of its own: the frame
    // that the answer took away stays away.
    void aDoubleClickAnswerLeavesNoFrame_data()
    {
        QTest::addColumn<bool>("right");
        QTest::newRow("right card") << true;
        QTest::newRow("wrong card") << false;
    }
    void aDoubleClickAnswerLeavesNoFrame()
    {
        QFETCH(bool, right);
        Window w;
        w.selectOnly({4, 9, 12});
        w.choose(MenuId::Start);
        const QString name = w.game().AnimalNames[static_cast<size_t>(w.game().CurrentAnimal)];
        const int card = (w.window.model().Label(1).caption() == name) == right ? 1 : 2;
        w.doubleClick(w.card(card));
        QCOMPARE(w.game().AnimalList.size(), right ? 2 : 3);
        QVERIFY(!w.window.model().HiLiteShape.visible);
    }

    // A finger, or a mouse pressed on the card itself, carries the card held
    // where it was taken; let go with its corner on the picture, it is judged
    // and counted as any drop. Qt turns the touches into mouse events.
    void aCardPressedAndDraggedIsJudged_data()
    {
        QTest::addColumn<bool>("finger");
        QTest::addColumn<bool>("right");
        QTest::newRow("mouse, wrong card") << false << false;
        QTest::newRow("mouse, right card") << false << true;
        QTest::newRow("finger, wrong card") << true << false;
        QTest::newRow("finger, right card") << true << true;
    }
    void aCardPressedAndDraggedIsJudged()
    {
        QFETCH(bool, finger);
        QFETCH(bool, right);
        Window w;
        w.selectOnly({4, 9, 12});
        w.choose(MenuId::Start);
        const int animal = w.game().CurrentAnimal;
        QWidget *card = w.card(right ? 1 : 2);
        QWidget *s = w.surface();
        const QPoint grab(card->width() / 2, card->height() / 3); // from the card's corner
        const QPoint corner = w.picture()->geometry().topLeft() + QPoint(20, 20);
        const QPoint start = card->geometry().topLeft() + grab;
        const QPoint middle = (start + corner + grab) / 2;
        const QPoint end = corner + grab;
        static QPointingDevice *screen = QTest::createTouchDevice();
        if (finger) {
            QTest::touchEvent(&w.window, screen).press(0, s->mapTo(&w.window, start), &w.window);
            QTest::touchEvent(&w.window, screen).move(0, s->mapTo(&w.window, middle), &w.window);
            QTest::touchEvent(&w.window, screen).move(0, s->mapTo(&w.window, end), &w.window);
        } else {
            // Sent to the card, as the window system's grab of a press on it does.
            QTest::mousePress(card, Qt::LeftButton, {}, grab);
            QTest::mouseMove(card, card->mapFrom(s, middle));
            QTest::mouseMove(card, card->mapFrom(s, end));
        }
        // Held where it was taken, framed, and nothing counted yet.
        QTRY_COMPARE(card->pos(), corner);
        QVERIFY(w.widget(QStringLiteral("HiLiteShape"))->isVisible());
        QCOMPARE(w.game().Shots, 0);
        if (finger)
            QTest::touchEvent(&w.window, screen).release(0, s->mapTo(&w.window, end), &w.window);
        else
            QTest::mouseRelease(card, Qt::LeftButton, {}, card->mapFrom(s, end));
        QTRY_COMPARE(w.game().Shots, 1);
        QCOMPARE(w.game().Mistakes, right ? 0 : 1);
        QCOMPARE(w.game().AnimalList.size(), right ? 2 : 3);
        QCOMPARE(w.game().CurrentAnimal == animal, !right);
    }

    // A tap frames the card; two quick taps answer with it, as a double-click.
    void aDoubleTapAnswers()
    {
        Window w;
        w.selectOnly({4, 9, 12});
        w.choose(MenuId::Start);
        QPointingDevice *screen = QTest::createTouchDevice();
        const QPoint at = w.card(2)->geometry().center();
        QWidget *s = w.surface();
        QTest::touchEvent(&w.window, screen).press(0, s->mapTo(&w.window, at), &w.window);
        QTest::touchEvent(&w.window, screen).release(0, s->mapTo(&w.window, at), &w.window);
        QTRY_COMPARE(w.game().DragLabel, 2);
        QVERIFY(w.widget(QStringLiteral("HiLiteShape"))->isVisible());
        QCOMPARE(w.game().Mistakes, 0);
        QTest::touchEvent(&w.window, screen).press(0, s->mapTo(&w.window, at), &w.window);
        QTest::touchEvent(&w.window, screen).release(0, s->mapTo(&w.window, at), &w.window);
        QTRY_COMPARE(w.game().Mistakes, 1); // the wrong card: a mistake, no shot
        QCOMPARE(w.game().Shots, 0);
        QCOMPARE(w.game().AnimalList.size(), 3);
    }

    // The play button starts a game; the stars under it fill, one for each
    // animal named; at the end the smile stands over the report a few
    // seconds, and the play button is back, clear of the report.
    void thePlayButtonStartsAGameThatFillsItsRowOfStars()
    {
        Window w;
        w.selectOnly({4, 9, 12});
        auto *play = w.widget<QAbstractButton>(QStringLiteral("PlayButton"));
        QTest::mouseClick(play, Qt::LeftButton, {}, play->rect().center());
        QVERIFY(!play->isVisible());
        QVERIFY(w.picture()->isVisible());
        QCOMPARE(w.game().AnimalList.size(), 3);

        // A named animal's star is gold; the others are outlines on the background.
        const ui::ProgressRow &row = w.window.model().progressRow;
        QCOMPARE(row.total, 3);
        auto starCentre = [&](int i) {
            const ui::Rect mark = row.mark(i);
            return w.window.scaling().rect(mark.left, mark.top, mark.width, mark.height).center() + QPoint(0, 2);
        };
        auto colourAt = [&](QPoint at) { return w.surface()->grab().toImage().pixelColor(at); };
        const QColor gold(255, 210, 0);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(colourAt(starCentre(i)), w.surface()->palette().color(QPalette::Window));
        w.doubleClick(w.card(1));
        QCOMPARE(colourAt(starCentre(0)), gold);
        QVERIFY(colourAt(starCentre(1)) != gold);
        w.doubleClick(w.card(2)); // wrong: no star
        QVERIFY(colourAt(starCentre(1)) != gold);
        w.doubleClick(w.card(1));
        QCOMPARE(colourAt(starCentre(1)), gold);
        w.doubleClick(w.card(1));

        QWidget *end = w.widget(QStringLiteral("Celebration"));
        QVERIFY(end->isVisible());
        QVERIFY(!play->isVisible());
        QVERIFY(end->geometry().contains(w.window.scaling().rect(0, 0, 11880, 8160)));
        QTRY_VERIFY_WITH_TIMEOUT(!end->isVisible(), ui::qt::QuizWindow::CelebrationMilliseconds + 2000);
        QVERIFY(play->isVisible());
        QCOMPARE(w.window.model().printed.lines().front().text, QStringLiteral(" REPORT & STATS  "));
        // The report is still there to read, and the button covers none of it:
        // without the button, nothing is printed where it stands.
        play->hide();
        const QImage shown = w.surface()->grab().toImage();
        play->show();
        for (int y = 0; y < shown.height(); ++y) {
            for (int x = 0; x < shown.width(); ++x) {
                if (shown.pixelColor(x, y) != w.surface()->palette().color(QPalette::Window)
                    && play->geometry().contains(x, y)) {
                    QVERIFY2(false, "printed text under the play button");
                }
            }
        }
        // Twice: a new game, and this time a click ends the smile at once.
        QTest::mouseClick(play, Qt::LeftButton, {}, play->rect().center());
        QCOMPARE(w.game().AnimalList.size(), 3);
        for (int named = 0; named < 3; ++named)
            w.doubleClick(w.card(1));
        QVERIFY(end->isVisible());
        QTest::mouseClick(end, Qt::LeftButton);
        QVERIFY(!end->isVisible());
        QVERIFY(play->isVisible());
    }

    // The card grows with its letters at every step of the swell: the name,
    // or the sad face, is never cut off while the child looks at it.
    void theCardFitsItsTextAtEveryStepOfTheSwell_data()
    {
        QTest::addColumn<int>("card");
        QTest::newRow("right answer: the name swells") << 1;
        QTest::newRow("wrong answer: the sad face swells") << 2;
    }
    void theCardFitsItsTextAtEveryStepOfTheSwell()
    {
        QFETCH(int, card);
        auto watching = std::make_unique<WatchingPause>();
        WatchingPause *pause = watching.get();
        Window w(std::move(watching));
        w.selectOnly({4, 9, 12});
        w.choose(MenuId::Start);
        pause->window = &w.window;
        pause->card = card;
        w.doubleClick(w.card(card));

        QCOMPARE(pause->steps.size(), 41); // forty steps, then the hold at the largest
        const ui::qt::QtTextMeasurer measurer;
        for (qsizetype i = 0; i < pause->steps.size(); ++i) {
            const WatchingPause::Step &step = pause->steps.at(i);
            const float points = 72.0F + float(std::min<qsizetype>(i + 1, 40));
            QCOMPARE(step.font.size, points);
            QCOMPARE(step.pixelSize, qRound(points * 96 / 72));
            const ui::Size text = measurer.textSize(step.caption, step.font);
            QCOMPARE(step.size, QSize(qRound(text.width / 15), qRound(text.height / 15)));
        }
        QCOMPARE(pause->steps.first().caption == game::SadFaceCaption, card == 2);
    }

    void languageDuringAGameRestartsIt()
    {
        Window w;
        w.choose(MenuId::Start);
        w.choose(MenuId::Italian);
        QCOMPARE(w.window.action(MenuId::Language)->text(), QStringLiteral("Language : Italian"));
        QCOMPARE(w.game().AnimalList.size(), 20);
        QVERIFY(w.picture()->isVisible());
        QCOMPARE(w.window.model().Label(1).caption(),
                 w.game().AnimalNames[static_cast<size_t>(w.game().CurrentAnimal)]);
    }

    void tooFewAnimalsShowTheMessage()
    {
        Window w;
        w.selectOnly({3});
        w.choose(MenuId::Start);
        QCOMPARE(w.dialogs->messages.size(), 1);
        QCOMPARE(w.dialogs->messages[0].title, QStringLiteral("ATTENTION"));
    }
};

QTEST_MAIN(WindowTest)
#include "tst_window.moc"

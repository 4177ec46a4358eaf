// The window at any size: the design area drawn at one scale, centred, and
// the pointer mapped back, so that drops are judged the same at every size.
#include "support/fakes.h"

#include "qt/fonts.h"
#include "qt/quizwindow.h"

#include <QAction>
#include <QImage>
#include <QMenuBar>
#include <QTest>

#include <cmath>

using namespace testing;
using ui::MenuId;

namespace {

class NoPause : public ui::Pause {
public:
    void pause(int) override {}
};

struct Window {
    Window()
        : window([] {
            ui::qt::QuizParts parts;
            parts.dialogs = std::make_unique<ScriptedDialogs>();
            parts.pause = std::make_unique<NoPause>();
            return parts;
        }())
    {
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }

    void resizeClient(QSize client)
    {
        window.resize(client.width(), client.height() + window.menuBar()->height());
        QTRY_COMPARE(surface()->size(), client);
    }

    // A game of the egg and the horse.
    void start()
    {
        for (int i = 0; i < window.model().NameList.count(); ++i)
            window.model().NameList.setChecked(i, i == 4 || i == 9);
        window.sync();
        window.action(MenuId::Start)->trigger();
    }

    QWidget *surface() { return window.findChild<QWidget *>(QStringLiteral("surface")); }
    QWidget *card(int i) { return window.findChild<QWidget *>(QStringLiteral("Label%1").arg(i)); }
    QWidget *picture() { return window.findChild<QWidget *>(QStringLiteral("Image1_%1").arg(game().CurrentAnimal)); }
    game::Game &game() { return window.form1().game(); }

    // Selects card i with a click, then drags it from the background to the point.
    void dragTo(int i, QPoint point)
    {
        QTest::mouseClick(card(i), Qt::LeftButton);
        const QPoint background(surface()->width() - 3, surface()->height() - 3);
        QTest::mousePress(surface(), Qt::LeftButton, {}, background);
        QTest::mouseMove(surface(), point);
        QTest::mouseRelease(surface(), Qt::LeftButton, {}, point);
    }

    ui::qt::QuizWindow window;
};

} // namespace

class ScalingTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { ui::qt::installFontSubstitutions(); }

    void theDesignAreaFitsCentredAndDropsAreJudgedOnThePicturesEdges_data()
    {
        QTest::addColumn<QSize>("client");
        QTest::addColumn<double>("scale");
        QTest::addColumn<QPointF>("origin");
        QTest::addColumn<QPoint>("pictureCorner"); // the picture at (200, 300) twips

        QTest::newRow("design size") << QSize(792, 544) << 1.0 << QPointF(0, 0) << QPoint(13, 20);
        QTest::newRow("twice") << QSize(1584, 1088) << 2.0 << QPointF(0, 0) << QPoint(27, 40);
        QTest::newRow("a third smaller") << QSize(528, 360) << 360.0 / 544 << QPointF(1.941, 0) << QPoint(11, 13);
        QTest::newRow("wide") << QSize(1600, 544) << 1.0 << QPointF(404, 0) << QPoint(417, 20);
        QTest::newRow("tall") << QSize(792, 1200) << 1.0 << QPointF(0, 328) << QPoint(13, 348);
    }

    void theDesignAreaFitsCentredAndDropsAreJudgedOnThePicturesEdges()
    {
        QFETCH(QSize, client);
        QFETCH(double, scale);
        QFETCH(QPointF, origin);
        QFETCH(QPoint, pictureCorner);

        Window w;
        w.resizeClient(client);
        w.start();
        const ui::Picture &picture = w.window.model().Image1(w.game().CurrentAnimal);
        // The photograph's own size sets the picture's and the drop area's.
        const QSize photo = QImage(picture.resource).size();
        const float width = float(photo.width()) * 15;
        const float height = float(photo.height()) * 15;
        QCOMPARE(w.picture()->pos(), pictureCorner);
        QVERIFY(std::abs(w.picture()->width() - photo.width() * scale) <= 1);
        QVERIFY(std::abs(w.picture()->height() - photo.height() * scale) <= 1);
        // Everything of the game lies inside the window, the cards beside the picture.
        const QRect inside = w.surface()->rect();
        QVERIFY(inside.contains(w.picture()->geometry()));
        for (int i = 1; i <= 2; ++i) {
            QVERIFY(inside.contains(w.card(i)->geometry()));
            QVERIFY(w.card(i)->x() > w.picture()->geometry().right());
        }

        // The last pixel whose position maps back onto the picture's bottom
        // right corner, and the one just past it.
        const QPoint edge(int(std::floor(origin.x() + (picture.left + width) / 15 * scale + 1e-3)),
                          int(std::floor(origin.y() + (picture.top + height) / 15 * scale + 1e-3)));
        w.dragTo(1, edge + QPoint(1, 0));
        QCOMPARE(w.game().Shots, 0);
        QVERIFY2(std::abs(w.card(1)->x() - (edge.x() + 1)) <= 1, "the card's corner follows the pointer");
        w.dragTo(1, edge + QPoint(0, 1));
        QCOMPARE(w.game().Shots, 0);
        w.dragTo(1, edge);
        QCOMPARE(w.game().Shots, 1);
        QCOMPARE(w.game().Mistakes, 0);
        QCOMPARE(w.game().AnimalList.size(), 1);
    }

    // The rules lay the game out in the design area at any size: the model
    // sees the same window as at the design size.
    void theModelSeesTheDesignSizeWhateverTheWindowsSize()
    {
        Window w;
        const float width = w.window.model().outerWidth;
        const float height = w.window.model().outerHeight;
        w.resizeClient({1600, 1200});
        QCOMPARE(w.window.model().outerWidth, width);
        QCOMPARE(w.window.model().outerHeight, height);
    }

    // Text is laid out at the scaled size: the longest caption in the
    // script face stays whole on its card, the printed report scales with it.
    void captionsStayWholeAtEveryScale_data()
    {
        QTest::addColumn<QSize>("client");
        QTest::newRow("small") << QSize(400, 275);
        QTest::newRow("a third smaller") << QSize(528, 363);
        QTest::newRow("large") << QSize(1900, 1300);
    }

    void captionsStayWholeAtEveryScale()
    {
        QFETCH(QSize, client);
        Window w;
        w.resizeClient(client);
        w.start();
        w.window.action(MenuId::Cursive)->trigger();
        ui::Card &card = w.window.model().Label(1);
        for (const QString &caption : {QStringLiteral("Rooster"), QStringLiteral("Gallina"), QStringLiteral("W")}) {
            card.setCaption(caption);
            w.window.sync();
            QWidget *widget = w.card(1);
            const QImage image = widget->grab().toImage();
            // The card's own colour all round its edge: no letter is cut there.
            const QRgb back = image.pixel(0, 0);
            for (int y = 0; y < image.height(); ++y) {
                QCOMPARE(image.pixel(0, y), back);
                QCOMPARE(image.pixel(image.width() - 1, y), back);
            }
            const double scale = double(client.width()) / 792 < double(client.height()) / 544
                                   ? double(client.width()) / 792
                                   : double(client.height()) / 544;
            QVERIFY(std::abs(widget->width() - card.width() / 15 * scale) <= 1);
        }
    }
};

QTEST_MAIN(ScalingTest)
#include "tst_scaling.moc"

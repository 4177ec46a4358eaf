// A parent adds a folder of photographs through the real Pictures menu and
// the standard folder dialog; a child plays them in the real window, in two
// languages, with pointer events that come through the X server, and sees
// the set's pictures in the child's progress.
#include "qt/fonts.h"
#include "qt/progressmodel.h"
#include "qt/progresswindow.h"
#include "qt/quizwindow.h"
#include "support/xpointer.h"

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace testing;
using ui::MenuId;

namespace {

QPoint centreOf(const QWidget *widget)
{
    return widget->mapToGlobal(widget->rect().center());
}

bool clickAt(QPoint screen)
{
    return xdotool(pointTo(screen) + QStringList{QStringLiteral("click"), QStringLiteral("1")});
}

// Opens a menu of the menu bar and clicks one of its items, as a parent does.
bool chooseFromMenu(QMainWindow &window, QMenu *menu, QAction *item)
{
    QMenuBar *bar = window.menuBar();
    if (!clickAt(bar->mapToGlobal(bar->actionGeometry(menu->menuAction()).center())))
        return false;
    if (!QTest::qWaitFor([menu] { return menu->isVisible(); }, 5000))
        return false;
    QTest::qWait(100);
    return clickAt(menu->mapToGlobal(menu->actionGeometry(item).center()));
}

// Runs step every 50 ms from whatever event loop runs, a modal dialog's
// too, until it returns true.
void whenReady(QObject *owner, std::function<bool()> step)
{
    auto *timer = new QTimer(owner);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, step] {
        timer->stop(); // a step may open a loop of its own
        if (step())
            timer->deleteLater();
        else
            timer->start();
    });
    timer->start(50);
}

// A photograph made of one colour, as wide as it is said to be.
void photo(const QString &path, QSize size, QColor colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QVERIFY(image.save(path));
}

// What a card's widget shows, per step of the animation after an answer.
struct Watch {
    explicit Watch(QWidget *card)
        : card(card)
    {
        QObject::connect(&timer, &QTimer::timeout, &timer, [this] { heights.append(this->card->height()); });
        timer.start(20);
    }
    QWidget *card;
    QTimer timer;
    QList<int> heights;
};

} // namespace

class SetWindowTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    QString folder() const { return m_dir.filePath(QStringLiteral("Fruit bowl")); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // A home made afresh: no set from an earlier run, none remembered.
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("data"))));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("config"))));
        QVERIFY(QDir().mkpath(folder()));
        photo(folder() + QStringLiteral("/apple.jpg"), {800, 400}, Qt::red);
        photo(folder() + QStringLiteral("/Banana.png"), {300, 600}, Qt::yellow);
        photo(folder() + QStringLiteral("/green_pear.jpg"), {640, 480}, Qt::green);
        photo(folder() + QStringLiteral("/plum.jpg"), {500, 500}, QColor(100, 0, 120));
        QFile names(folder() + QStringLiteral("/names.csv"));
        QVERIFY(names.open(QIODevice::WriteOnly));
        names.write("file,English,Italian\r\n"
                    "apple.jpg,Apple,Mela\r\n"
                    "Banana.png,Banana,\"Banana, gialla\"\r\n"
                    "green_pear.jpg,Pear,\"Pera \"\"verde\"\"\"\r\n");
        names.close();
        QVERIFY(!names.error());
        ui::qt::installFontSubstitutions();
    }

    void aParentAddsAFolderAndAChildPlaysItInTwoLanguages()
    {
        ui::qt::QuizWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        ui::qt::PicturesMenu &pictures = *window.picturesMenu();
        QCOMPARE(pictures.menu()->title(), QStringLiteral("Pictures : Farm animals"));

        // The folder, typed into the standard folder dialog; then the summary.
        QString summary;
        bool dialogSeen = false;
        whenReady(this, [&] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isActiveWindow())
                return false;
            dialogSeen = true;
            QTest::qWait(200);
            return xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("5"), folder()})
                && xdotool({QStringLiteral("key"), QStringLiteral("Return")});
        });
        whenReady(this, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || !box->isActiveWindow())
                return false;
            summary = box->text();
            return clickAt(centreOf(box->button(QMessageBox::Ok)));
        });
        QVERIFY(chooseFromMenu(window, pictures.menu(), pictures.addFromFolder()));
        QTRY_VERIFY_WITH_TIMEOUT(!summary.isEmpty(), 30000);
        QVERIFY(dialogSeen);
        QCOMPARE(summary, QStringLiteral("4 pictures added\nNames taken from names.csv for 3 pictures"));
        QTRY_VERIFY(!QApplication::activeModalWidget());

        // The new set is the one played, named after its folder.
        const game::Game &game = window.form1().game();
        QCOMPARE(game.set.name, QStringLiteral("Fruit bowl"));
        QCOMPARE(pictures.menu()->title(), QStringLiteral("Pictures : Fruit bowl"));
        QStringList listed;
        for (const ui::ListEntry &entry : window.model().NameList.entries())
            listed << entry.text;
        QCOMPARE(QSet<QString>(listed.cbegin(), listed.cend()),
                 (QSet<QString>{" ", "Apple", "Banana", "Pear", "plum"}));
        // Checked in the menu, and removable.
        QVERIFY(clickAt(window.menuBar()->mapToGlobal(
            window.menuBar()->actionGeometry(pictures.menu()->menuAction()).center())));
        QTRY_VERIFY(pictures.menu()->isVisible());
        QVERIFY(pictures.setAction(QStringLiteral("Fruit bowl"))->isChecked());
        QVERIFY(!pictures.setAction(QStringLiteral("Farm animals"))->isChecked());
        QVERIFY(pictures.removeSet()->isEnabled());
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
        QTRY_VERIFY(!pictures.menu()->isVisible());

        const int first = playOneRightAnswer(window, {"Apple", "Banana", "Pear", "plum"});

        // In Italian the game starts anew with the Italian names, the
        // file's name where the table gives none.
        QVERIFY(chooseFromMenu(window, window.menu(MenuId::Language), window.action(MenuId::Italian)));
        QTRY_COMPARE(window.model().menus[MenuId::Language].caption, QStringLiteral("Language : Italian"));
        QTest::qWait(300);
        // For a person to look at: a photograph of one's own at play.
        QVERIFY(QDir().mkpath(QStringLiteral(STRAWMILL_ARTIFACTS)));
        QVERIFY(window.grab().save(QStringLiteral(STRAWMILL_ARTIFACTS "/setwindow-italian.png")));
        const int second = playOneRightAnswer(window, {"Mela", "Banana, gialla", "Pera \"verde\"", "plum"});

        // The progress of the set: its pictures met, each with its photograph.
        ui::qt::PlayerMenu &player = *window.playerMenu();
        QTRY_VERIFY(player.showProgress()->isEnabled());
        QVERIFY(chooseFromMenu(window, player.menu(), player.showProgress()));
        QTRY_VERIFY_WITH_TIMEOUT(player.progressWindow() && player.progressWindow()->isVisible(), 10000);
        ui::qt::ProgressWindow *progress = player.progressWindow();
        QCOMPARE(progress->windowTitle(), QStringLiteral("Progress of Player 1: Fruit bowl"));
        const ui::qt::ProgressModel &rows = *progress->model();
        QCOMPARE(rows.rowCount(), first == second ? 1 : 2);
        QCOMPARE(rows.headerData(ui::qt::ProgressModel::Animal, Qt::Horizontal).toString(), QStringLiteral("Picture"));
        const QStringList both{"Apple", "Banana", "Pear", "plum", "Mela", "Banana, gialla", "Pera \"verde\""};
        for (int row = 0; row < rows.rowCount(); ++row) {
            const QString name = rows.data(rows.index(row, ui::qt::ProgressModel::Animal)).toString();
            QVERIFY2(both.contains(name), qPrintable(name));
            const QPixmap photo = rows.data(rows.index(row, ui::qt::ProgressModel::Animal), Qt::DecorationRole).value<QPixmap>();
            QVERIFY(!photo.isNull());
            QCOMPARE(rows.data(rows.index(row, ui::qt::ProgressModel::Shown)).toInt(), first == second ? 2 : 1);
        }
        progress->close();
    }

private:
    // Start with the play button, then drag the right card onto the picture:
    // it swells, and the next picture comes. Returns the picture named.
    int playOneRightAnswer(ui::qt::QuizWindow &window, const QStringList &names)
    {
        int named = 0;
        playOneRightAnswer(window, names, named);
        return named;
    }
    void playOneRightAnswer(ui::qt::QuizWindow &window, const QStringList &names, int &named)
    {
        const game::Game &game = window.form1().game();
        ui::Form &form = window.model();
        auto *surface = window.findChild<QWidget *>(QStringLiteral("surface"));
        auto *play = window.findChild<QWidget *>(QStringLiteral("PlayButton"));
        if (play->isVisible())
            QVERIFY(clickAt(centreOf(play)));
        QTRY_COMPARE_WITH_TIMEOUT(game.AnimalList.size(), 4, Settled);
        auto picture = [&] { return window.findChild<QWidget *>(QStringLiteral("Image1_%1").arg(game.CurrentAnimal)); };
        QTRY_VERIFY(picture() && picture()->isVisible());

        // The photograph fills the picture area one way, keeping its shape.
        const QImage shown = picture()->grab().toImage();
        const QColor colour = shown.pixelColor(shown.rect().center());
        named = game.CurrentAnimal;
        const QString right = game.AnimalNames.at(static_cast<size_t>(game.CurrentAnimal));
        const int index = static_cast<int>(names.indexOf(right));
        QVERIFY2(index >= 0, qPrintable(right));
        const QList<QColor> colours{Qt::red, Qt::yellow, Qt::green, QColor(100, 0, 120)};
        const QList<QSize> sizes{{800, 400}, {300, 600}, {640, 480}, {500, 500}};
        QVERIFY2(qAbs(colour.red() - colours.at(index).red()) < 12 && qAbs(colour.green() - colours.at(index).green()) < 12,
                 qPrintable(colour.name()));
        const QSize area = sets::pictureArea();
        const QSize expected = sizes.at(index).scaled(area, Qt::KeepAspectRatio);
        QVERIFY(qAbs(picture()->width() - expected.width()) <= 1 && qAbs(picture()->height() - expected.height()) <= 1);

        // The cards carry the set's names, the right one on card 1.
        auto *card1 = window.findChild<QWidget *>(QStringLiteral("Label1"));
        auto *card2 = window.findChild<QWidget *>(QStringLiteral("Label2"));
        QCOMPARE(form.Label(1).caption(), right);
        QVERIFY(names.contains(form.Label(2).caption()));
        QVERIFY(card1->isVisible() && card2->isVisible());
        QTest::qWait(200);

        // Pressed on the card, carried onto the picture, let go there.
        const int before = card1->height();
        const float beforeTwips = form.Label(1).height();
        Watch watch(card1);
        // Held by its left part and let go with the pointer inside the
        // picture, which is what a pressed card is judged by.
        const QPoint grab(card1->width() / 3, card1->height() / 2);
        const QPoint from = card1->geometry().topLeft() + grab;
        const QPoint corner = picture()->geometry().center() - grab;
        QVERIFY(moveTo(surface->mapToGlobal(from)));
        QVERIFY(press());
        constexpr int Steps = 5;
        for (int step = 1; step <= Steps; ++step)
            QVERIFY(moveTo(surface->mapToGlobal(from + (corner + grab - from) * step / Steps)));
        QTRY_COMPARE_WITH_TIMEOUT(card1->pos(), corner, Settled);
        QVERIFY(release());
        QTRY_COMPARE_WITH_TIMEOUT(game.AnimalList.size(), 3, Settled);
        QTest::qWait(300);
        QCOMPARE(game.Mistakes, 0);
        QVERIFY(!watch.heights.isEmpty());
        QVERIFY2(*std::max_element(watch.heights.cbegin(), watch.heights.cend()) > before * 5 / 4,
                 "the right card swells");
        // Back to its resting size: the next name's own, which a long name
        // drawn smaller to fit may make lower than the last one.
        QVERIFY(qAbs(card1->height() - qRound(form.Label(1).height() * before / beforeTwips)) <= 1);
        QVERIFY(names.contains(form.Label(1).caption()));
        QVERIFY(form.Label(1).caption() != right);
    }
};

QTEST_MAIN(SetWindowTest)
#include "tst_setwindow.moc"

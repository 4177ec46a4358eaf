// The set editor in the real window, driven through the X server as a parent
// does: an Italian name changed and kept over a restart of the window, Cancel
// that leaves the set's file as it was, a picture taken out during a game,
// a save stopped between its two renames where names cannot be swapped, and
// OK on a full disk.
#include "qt/fonts.h"
#include "qt/picturesmenu.h"
#include "qt/quizwindow.h"
#include "qt/seteditor.h"
#include "qt/widgets.h"
#include "sets/importer.h"
#include "sets/setedit.h"
#include "sets/storage.h"
#include "support/ownmount.h"
#include "support/xpointer.h"

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

using namespace testing;
using ui::MenuId;
using ui::qt::SetEditorWindow;

namespace {

// A small file system of the test's own, mounted before any thread starts
// (a mount namespace cannot be entered later); empty when it could not be.
QString smallDisk;
QString whyNoSmallDisk;

void mountSmallDisk()
{
    smallDisk = mountOwnTmpfs("size=1m", &whyNoSmallDisk);
}

QPoint centreOf(const QWidget *widget)
{
    return widget->mapToGlobal(widget->rect().center());
}

bool clickAt(QPoint screen, int times = 1)
{
    return xdotool(pointTo(screen) + QStringList{QStringLiteral("click"), QStringLiteral("--repeat"),
                                                 QString::number(times), QStringLiteral("--delay"),
                                                 QStringLiteral("80"), QStringLiteral("1")});
}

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

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

const QList<std::pair<QString, QColor>> FarmPhotos{
    {QStringLiteral("cow"), Qt::white}, {QStringLiteral("pig"), Qt::magenta}, {QStringLiteral("hen"), Qt::cyan}};

// A set of two (or three) photographs of one colour each, made by the real import.
QString importFarm(const QString &root, const QString &base, int count = 2)
{
    const QString folder = base + QStringLiteral("/Farm");
    QDir().mkpath(folder);
    for (const auto &[name, colour] : FarmPhotos.mid(0, count)) {
        QImage image(320, 240, QImage::Format_RGB32);
        image.fill(colour);
        image.save(folder + QLatin1Char('/') + name + QStringLiteral(".jpg"));
    }
    return sets::Importer(root, folder).run().setId;
}

// The program's window on the sets in root, showing the set of that id.
struct Window {
    Window(const QString &root, const QString &id)
    {
        ui::qt::QuizParts parts;
        parts.setsFolder = root;
        window = std::make_unique<ui::qt::QuizWindow>(std::move(parts));
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        ui::qt::PicturesMenu &pictures = *window->picturesMenu();
        if (window->form1().game().set.id != id) {
            pictures.refresh();
            QAction *farm = pictures.setAction(QStringLiteral("Farm"));
            QVERIFY(farm);
            QVERIFY(chooseFromMenu(*window, pictures.menu(), farm));
            QTRY_COMPARE(window->form1().game().set.id, id);
        }
    }

    // "Edit this set…" from the Pictures menu; the editor once it has the keyboard.
    SetEditorWindow *openEditor()
    {
        ui::qt::PicturesMenu &pictures = *window->picturesMenu();
        if (!chooseFromMenu(*window, pictures.menu(), pictures.editSet()))
            return nullptr;
        SetEditorWindow *editor = nullptr;
        const bool active = QTest::qWaitFor([&] {
            editor = window->findChild<SetEditorWindow *>();
            return editor && editor->isActiveWindow();
        }, 10000);
        return active ? editor : nullptr;
    }

    std::unique_ptr<ui::qt::QuizWindow> window;
};

int rowNamed(QTableWidget *table, const QString &english)
{
    for (int row = 0; row < table->rowCount(); ++row) {
        if (table->item(row, SetEditorWindow::NameColumn)->text() == english)
            return row;
    }
    return -1;
}

// Double-click on the cell, then the keys, through the X server.
bool typeIntoCell(QTableWidget *table, int row, int column, const QString &text)
{
    const QRect cell = table->visualRect(table->model()->index(row, column));
    if (!clickAt(table->viewport()->mapToGlobal(cell.center()), 2))
        return false;
    QTest::qWait(300);
    return xdotool({QStringLiteral("key"), QStringLiteral("ctrl+a")})
        && xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), text})
        && xdotool({QStringLiteral("key"), QStringLiteral("Return")});
}

QPushButton *dialogButton(QWidget *editor, QDialogButtonBox::StandardButton which)
{
    for (auto *box : editor->findChildren<QDialogButtonBox *>()) {
        if (QPushButton *button = box->button(which))
            return button;
    }
    return nullptr;
}

} // namespace

class SetEditRoundTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("data"))));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("config"))));
        ui::qt::installFontSubstitutions();
    }

    // A parent renames the cow in Italian and presses OK; the program,
    // started again, plays the set with the new name on a card.
    void anItalianNameIsOnTheCardsAfterARestart()
    {
        const QString root = m_dir.filePath(QStringLiteral("sets"));
        const QString id = importFarm(root, m_dir.path());
        QVERIFY(!id.isEmpty());
        {
            Window first(root, id);
            SetEditorWindow *editor = first.openEditor();
            QVERIFY(editor);
            auto *table = editor->findChild<QTableWidget *>(QStringLiteral("entries"));
            const int cow = rowNamed(table, QStringLiteral("cow"));
            QVERIFY(cow >= 0);
            QVERIFY(typeIntoCell(table, cow, SetEditorWindow::NameColumn + sets::Italian, QStringLiteral("Mucca")));
            QTRY_COMPARE(table->item(cow, SetEditorWindow::NameColumn + sets::Italian)->text(), QStringLiteral("Mucca"));
            QVERIFY(clickAt(centreOf(dialogButton(editor, QDialogButtonBox::Ok))));
            QTRY_VERIFY(!first.window->findChild<SetEditorWindow *>());
            QVERIFY(readAll(root + QLatin1Char('/') + id + QStringLiteral("/manifest.json")).contains("Mucca"));
        }

        // Started again: the set it played, in Italian, with the play button.
        Window again(root, id);
        QCOMPARE(again.window->form1().game().set.id, id);
        QVERIFY(chooseFromMenu(*again.window, again.window->menu(MenuId::Language), again.window->action(MenuId::Italian)));
        QTRY_COMPARE(again.window->model().menus[MenuId::Language].caption, QStringLiteral("Language : Italian"));
        auto *play = again.window->findChild<QWidget *>(QStringLiteral("PlayButton"));
        if (play->isVisible())
            QVERIFY(clickAt(centreOf(play)));
        // Two pictures, two cards: each name is on one of them.
        auto *card1 = again.window->findChild<ui::qt::CardWidget *>(QStringLiteral("Label1"));
        auto *card2 = again.window->findChild<ui::qt::CardWidget *>(QStringLiteral("Label2"));
        QTRY_VERIFY_WITH_TIMEOUT(card1->isVisible() && card2->isVisible(), Settled);
        const QStringList shown{card1->caption(), card2->caption()};
        QVERIFY2(shown.contains(QStringLiteral("Mucca")) && shown.contains(QStringLiteral("pig")),
                 qPrintable(shown.join(QLatin1Char(','))));
    }

    void cancelLeavesTheSetsFileByteForByte()
    {
        const QString root = m_dir.filePath(QStringLiteral("cancelled"));
        const QString id = importFarm(root, m_dir.filePath(QStringLiteral("cancel")));
        const QString manifest = root + QLatin1Char('/') + id + QStringLiteral("/manifest.json");
        const QByteArray before = readAll(manifest);
        Window window(root, id);
        SetEditorWindow *editor = window.openEditor();
        QVERIFY(editor);
        auto *table = editor->findChild<QTableWidget *>(QStringLiteral("entries"));
        const int pig = rowNamed(table, QStringLiteral("pig"));
        // No sound server here: Record says why, and the editor works on.
        auto *record = table->cellWidget(pig, SetEditorWindow::VoiceColumn)->findChild<QToolButton *>(QStringLiteral("record"));
        QTRY_COMPARE_WITH_TIMEOUT(record->toolTip(), QStringLiteral("No sound system is running, so nothing can be recorded."),
                                  10000);
        QVERIFY(!record->isEnabled());
        QVERIFY(typeIntoCell(table, pig, SetEditorWindow::NameColumn + sets::RiverPlate, QStringLiteral("Chancho")));
        QTRY_COMPARE(table->item(pig, SetEditorWindow::NameColumn + sets::RiverPlate)->text(), QStringLiteral("Chancho"));
        QVERIFY(clickAt(centreOf(dialogButton(editor, QDialogButtonBox::Cancel))));
        QTRY_VERIFY(!window.window->findChild<SetEditorWindow *>());
        QCOMPARE(readAll(manifest), before);
        QCOMPARE(QDir(root + QLatin1Char('/') + id).entryList(QDir::Files).size(), 3);
    }

    // A parent takes a picture out while the child plays: the game goes on
    // with the set it started with, and that picture, still to come, shows
    // its photograph when its turn comes, not an empty frame.
    void aPictureTakenOutDuringAGameStillShowsInIt()
    {
        const QString root = m_dir.filePath(QStringLiteral("ingame"));
        const QString id = importFarm(root, m_dir.filePath(QStringLiteral("ingame-photos")), 3);
        Window window(root, id);
        auto *play = window.window->findChild<QWidget *>(QStringLiteral("PlayButton"));
        QTRY_VERIFY(play->isVisible());
        QVERIFY(clickAt(centreOf(play)));
        const game::Game &game = window.window->form1().game();
        QTRY_VERIFY_WITH_TIMEOUT(game.GameOpen && game.CurrentAnimal > 0, Settled);
        // A picture not shown yet: never painted, so read from its file when it is.
        int later = 1;
        while (later == game.CurrentAnimal)
            ++later;
        const QString name = game.set.entries.at(later - 1).name;
        QColor colour;
        for (const auto &[photo, photoColour] : FarmPhotos)
            if (photo == name)
                colour = photoColour;

        SetEditorWindow *editor = window.openEditor();
        QVERIFY(editor);
        auto *table = editor->findChild<QTableWidget *>(QStringLiteral("entries"));
        const int row = rowNamed(table, name);
        QVERIFY(row >= 0);
        QVERIFY(clickAt(table->viewport()->mapToGlobal(
            table->visualRect(table->model()->index(row, SetEditorWindow::NameColumn)).center())));
        QTRY_COMPARE(table->currentRow(), row);
        QTimer::singleShot(500, editor, [] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
                clickAt(centreOf(box->button(QMessageBox::Yes)));
        });
        QVERIFY(clickAt(centreOf(editor->findChild<QPushButton *>(QStringLiteral("removeEntry")))));
        QTRY_COMPARE(table->rowCount(), 2);
        QVERIFY(clickAt(centreOf(dialogButton(editor, QDialogButtonBox::Ok))));
        QTRY_VERIFY_WITH_TIMEOUT(!window.window->findChild<SetEditorWindow *>(), 10000);
        QCOMPARE(sets::Storage(root).load(id)->entries.size(), 2);

        // Skipped along (a double-click on the picture; the next one is drawn
        // at random, maybe the same) until its turn.
        for (int skips = 0; skips < 30 && game.GameOpen && game.CurrentAnimal != later; ++skips) {
            auto *current = window.window->findChild<ui::qt::PictureWidget *>(
                QStringLiteral("Image1_%1").arg(game.CurrentAnimal));
            QVERIFY(current && clickAt(centreOf(current), 2));
            QTest::qWait(300);
        }
        QCOMPARE(game.CurrentAnimal, later);
        auto *picture = window.window->findChild<ui::qt::PictureWidget *>(QStringLiteral("Image1_%1").arg(later));
        QVERIFY(picture);
        QTRY_VERIFY(picture->isVisible());
        const QImage shown = picture->grab().toImage();
        const QColor centre = shown.pixelColor(shown.rect().center());
        QVERIFY2(std::abs(centre.red() - colour.red()) < 24 && std::abs(centre.green() - colour.green()) < 24
                     && std::abs(centre.blue() - colour.blue()) < 24,
                 qPrintable(centre.name() + QStringLiteral(" for ") + colour.name()));
    }

    // The sets on a small disk filled to the last byte: OK says why it
    // could not save, the editor stays open, and the set is the one it was.
    // Where the file system cannot swap two names (NFS, SMB: many schools'
    // home folders), OK puts the new set in place with two renames. A
    // program stopped between them left the old set and the new one under
    // names of work in progress, and the next start removed both: the
    // parent's set was gone. Now the next start puts the new one in place,
    // and the parent finds the set in the menu with the change kept.
    void aSaveStoppedBetweenItsTwoRenamesIsMendedAtTheNextStart()
    {
        const QString root = m_dir.filePath(QStringLiteral("stopped"));
        const QString id = importFarm(root, m_dir.filePath(QStringLiteral("stop")));
        QVERIFY(!id.isEmpty());
        // The save in a process of its own under strace: the kernel refuses
        // RENAME_EXCHANGE with EINVAL, as NFS and SMB do, and kills the
        // process as it makes the second rename.
        QProcess save;
        save.start(QStringLiteral("strace"),
                   {QStringLiteral("-f"), QStringLiteral("-qq"), QStringLiteral("-o"), QStringLiteral("/dev/null"),
                    QStringLiteral("-e"), QStringLiteral("trace=renameat,renameat2"), QStringLiteral("-e"),
                    QStringLiteral("inject=renameat2:error=EINVAL"), QStringLiteral("-e"),
                    QStringLiteral("inject=renameat:signal=KILL:when=2"), QCoreApplication::applicationFilePath(),
                    QStringLiteral("--save-cow-as-mucca"), root, id});
        if (!save.waitForStarted())
            QSKIP("strace cannot be run here");
        QVERIFY(save.waitForFinished(30000));
        const QByteArray said = save.readAllStandardError();
        if (said.contains("ptrace"))
            QSKIP(said.constData());
        QCOMPARE(save.exitStatus(), QProcess::CrashExit);
        // Stopped between the two: no folder of the set's name.
        QVERIFY(!QFileInfo::exists(root + QLatin1Char('/') + id));

        ui::qt::QuizParts parts;
        parts.setsFolder = root;
        ui::qt::QuizWindow window(std::move(parts));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        ui::qt::PicturesMenu &pictures = *window.picturesMenu();
        // Mended a moment after the window's first paint, off its thread.
        QTRY_VERIFY_WITH_TIMEOUT((pictures.refresh(), pictures.setAction(QStringLiteral("Farm")) != nullptr), 10000);
        QVERIFY(chooseFromMenu(window, pictures.menu(), pictures.setAction(QStringLiteral("Farm"))));
        QTRY_COMPARE(window.form1().game().set.id, id);
        QStringList italian;
        for (const sets::Entry &entry : window.form1().game().set.entries)
            italian.append(entry.nameFor(sets::Italian));
        QVERIFY2(italian.contains(QStringLiteral("Mucca")), qPrintable(italian.join(QLatin1Char(','))));
        QTRY_COMPARE(QDir(root).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{id});
    }

    void aFullDiskDuringOkKeepsTheOldSet()
    {
        if (smallDisk.isEmpty())
            QSKIP(qPrintable(whyNoSmallDisk));
        const QString root = smallDisk + QStringLiteral("/sets");
        const QString id = importFarm(root, m_dir.filePath(QStringLiteral("full")));
        QVERIFY(!id.isEmpty());
        const QString manifest = root + QLatin1Char('/') + id + QStringLiteral("/manifest.json");
        const QByteArray before = readAll(manifest);
        Window window(root, id);
        SetEditorWindow *editor = window.openEditor();
        QVERIFY(editor);
        {
            QFile filler(smallDisk + QStringLiteral("/filler"));
            QVERIFY(filler.open(QIODevice::WriteOnly));
            const QByteArray block(4096, 'x');
            while (filler.write(block) == block.size() && filler.flush()) {
            }
        }
        auto *table = editor->findChild<QTableWidget *>(QStringLiteral("entries"));
        const int cow = rowNamed(table, QStringLiteral("cow"));
        QVERIFY(typeIntoCell(table, cow, SetEditorWindow::NameColumn + sets::Italian, QStringLiteral("Mucca")));
        QTRY_COMPARE(table->item(cow, SetEditorWindow::NameColumn + sets::Italian)->text(), QStringLiteral("Mucca"));
        QVERIFY(clickAt(centreOf(dialogButton(editor, QDialogButtonBox::Ok))));
        auto *status = editor->findChild<QLabel *>(QStringLiteral("status"));
        QTRY_COMPARE_WITH_TIMEOUT(status->text(), QStringLiteral("The changes were not saved: the disk is full."), 10000);
        QVERIFY(editor->isVisible());
        QCOMPARE(readAll(manifest), before);
        QCOMPARE(window.window->form1().game().set.entries.size(), 2);
        QVERIFY(clickAt(centreOf(dialogButton(editor, QDialogButtonBox::Cancel))));
        QTRY_VERIFY(!window.window->findChild<SetEditorWindow *>());
        QCOMPARE(readAll(manifest), before);
        QStringList left = QDir(root).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        QCOMPARE(left, QStringList{id});
        QFile::remove(smallDisk + QStringLiteral("/filler"));
    }
};

// The save that OK makes, with the cow renamed "Mucca" in Italian, in a
// process of its own that the test stops in the middle.
int saveCowAsMucca(const QString &root, const QString &id)
{
    const std::optional<sets::Set> set = sets::Storage(root).load(id);
    if (!set)
        return 2;
    sets::SetEdit edit(*set, root + QStringLiteral("/voices"));
    int cow = 0;
    while (cow < edit.count() && edit.name(cow, sets::English) != QLatin1String("cow"))
        ++cow;
    if (cow == edit.count() || !edit.rename(cow, sets::Italian, QStringLiteral("Mucca")).isEmpty())
        return 3;
    QString error;
    return edit.save(&error) ? 0 : 4;
}

int main(int argc, char **argv)
{
    if (argc == 4 && qstrcmp(argv[1], "--save-cow-as-mucca") == 0) {
        QCoreApplication app(argc, argv);
        return saveCowAsMucca(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    }
    mountSmallDisk();
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    SetEditRoundTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    const int failed = QTest::qExec(&test, argc, argv);
    unmountOwn(smallDisk);
    return failed;
}

#include "tst_seteditround.moc"

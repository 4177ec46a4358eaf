// The Pictures menu in the real window, offscreen: sets kept for the next
// start, chosen, removed; an import cancelled; the menu by keyboard.
#include "ui/lastingsettings.h"
#include "support/fakes.h"
#include "support/history.h"

#include "qt/quizwindow.h"
#include "sets/importer.h"
#include "sets/storage.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTimer>

using namespace testing;
using ui::MenuId;

namespace {

class NoPause : public ui::Pause {
public:
    // Ignores the time asked for, so the window's pauses cost the tests nothing.
    void pause(int) override {}
};

// Answers the picture dialogs from the test's script: the folder to import is set by the test,
// each question is recorded and answered with confirms, and each summary is kept in order for
// add() and the tests to read.
class ScriptedPicturePrompts : public ui::qt::PicturePrompts {
public:
    QString chooseFolder(const QString &) override { return folder; }
    bool confirm(const QString &text, const QString &) override
    {
        questions.append(text);
        return confirms;
    }
    void summary(const QStringList &lines, const QString &) override { summaries.append(lines); }

    QString folder;
    bool confirms = true;
    QStringList questions;
    QList<QStringList> summaries;
};

struct Window {
    explicit Window(const QString &historyFile)
        : window([&] {
            ui::qt::QuizParts parts;
            auto scripted = std::make_unique<ScriptedDialogs>();
            dialogs = scripted.get();
            parts.dialogs = std::move(scripted);
            auto scriptedPrompts = std::make_unique<ScriptedPicturePrompts>();
            prompts = scriptedPrompts.get();
            parts.picturePrompts = std::move(scriptedPrompts);
            parts.pause = std::make_unique<NoPause>();
            parts.historyFile = historyFile;
            return parts;
        }())
    {
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }

    ui::qt::PicturesMenu &pictures() { return *window.picturesMenu(); }
    const game::Game &game() { return window.form1().game(); }
    QString title() { return pictures().menu()->title(); }
    // Refreshes first so the list follows the disk. A separator reads as "-" and the checked set
    // gets a trailing "*", so a menu holding only the built-in set starts {"Farm animals*", "-",
    // ...}.
    QStringList items()
    {
        pictures().refresh();
        QStringList texts;
        for (QAction *action : pictures().menu()->actions())
            texts << (action->isSeparator() ? QStringLiteral("-")
                                            : action->text() + (action->isChecked() ? QStringLiteral("*") : QString()));
        return texts;
    }
    // As the menu opens: the sets on the disk now, then the one clicked.
    void choose(const QString &name)
    {
        pictures().refresh();
        QAction *action = pictures().setAction(name);
        // A failing QVERIFY2 only returns from choose; the failure is still recorded against the
        // running test.
        QVERIFY2(action, qPrintable(name));
        action->trigger();
    }
    // As a parent does: the folder given, then the summary waited for.
    QStringList add(const QString &folder)
    {
        prompts->folder = folder;
        // Summaries are counted before the trigger, so a summary left from an earlier import is
        // not taken for this one's.
        const auto before = prompts->summaries.size();
        pictures().addFromFolder()->trigger();
        // The import ends some time after the trigger, so this polls for up to 30 seconds. On
        // time-out the one-line sentinel makes the caller's QCOMPARE fail with a readable value.
        if (!QTest::qWaitFor([&] { return prompts->summaries.size() > before; }, 30000))
            return {QStringLiteral("(no summary)")};
        return prompts->summaries.last();
    }

    ScriptedDialogs *dialogs = nullptr;
    ScriptedPicturePrompts *prompts = nullptr;
    // Declared after dialogs and prompts. Members start in declaration order, so their nullptr
    // initializers run before the window's initializer fills them in; in the other order the
    // pointers would be reset to null afterwards.
    ui::qt::QuizWindow window;
};

// Makes the folder, then writes PNG files named "picture 1.png" upward into it.
void makeFolder(const QString &folder, int pictures)
{
    QVERIFY(QDir().mkpath(folder));
    for (int i = 1; i <= pictures; ++i) {
        QImage image(64, 48, QImage::Format_RGB32);
        // Hue steps of 7 give each picture its own colour up to picture 360. In the 400-picture
        // folder, picture 361 repeats the hue of picture 1 (2527 % 360 = 7).
        image.fill(QColor::fromHsv(i * 7 % 360, 200, 200));
        QVERIFY(image.save(folder + QStringLiteral("/picture %1.png").arg(i)));
    }
}

} // namespace

// Each test makes its own windows. m_home and the photo folders last for the whole run, and init
// wipes the kept settings and the stored sets so that no test sees another's.
class PicturesMenuTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    QTemporaryDir m_photos;

private slots:
    void initTestCase()
    {
        isolateHome(m_home);
        // Toys, with 3 pictures, keeps imports quick. Many, with 400, keeps an import running long
        // enough to be cancelled.
        makeFolder(m_photos.filePath(QStringLiteral("Toys")), 3);
        makeFolder(m_photos.filePath(QStringLiteral("Many")), 400);
    }
    void init()
    {
        ui::LastingSettings::waitForWrites(); // what the last window changed, then nothing
        // Cleared only after the wait, so a late write cannot bring back a set or player kept by
        // an earlier test.
        QSettings(QStringLiteral("Strawmill"), QStringLiteral("strawmill")).clear();
        // The stored sets go too, so each test begins with the built-in set alone on the menu.
        QDir(ui::qt::PicturesMenu::defaultRoot()).removeRecursively();
    }

    void aSetAddedIsPlayedAndKeptForTheNextStart()
    {
        // One history file serves three windows in turn. Each block's Window is destroyed at the
        // end of its scope before the next one opens, as at a restart.
        const QString history = m_home.filePath(QStringLiteral("h.sqlite"));
        {
            Window w(history);
            QCOMPARE(w.items(), (QStringList{"Farm animals*", "-", "Add pictures from a folder…", "Add pictures from a file…",
                                             "Share this set…", "Edit this set…", "Remove this set…"}));
            QVERIFY(!w.pictures().removeSet()->isEnabled()); // the farm animals are part of the program
            QCOMPARE(w.add(m_photos.filePath(QStringLiteral("Toys"))), QStringList{"3 pictures added"});
            QCOMPARE(w.title(), QStringLiteral("Pictures : Toys"));
            QCOMPARE(w.items(), (QStringList{"Farm animals", "Toys*", "-", "Add pictures from a folder…",
                                             "Add pictures from a file…", "Share this set…", "Edit this set…", "Remove this set…"}));
            QVERIFY(w.pictures().removeSet()->isEnabled());
            // The window's model now holds the imported set's 3 pictures.
            QCOMPARE(w.window.model().pictureCount(), 3);
        }
        {
            Window w(history);
            QCOMPARE(w.title(), QStringLiteral("Pictures : Toys"));
            QCOMPARE(w.game().set.entries.size(), 3);
            QCOMPARE(w.window.model().NameList.count(), 4);
            // Back to the farm animals from the menu, and so at the next start.
            w.choose(QStringLiteral("Farm animals"));
            QCOMPARE(w.title(), QStringLiteral("Pictures : Farm animals"));
            QVERIFY(w.game().set.builtIn);
            // 20 pictures in the built-in set, against 3 in Toys.
            QCOMPARE(w.window.model().pictureCount(), 20);
        }
        // A third start: the return to the built-in set was kept as well.
        Window w(history);
        QVERIFY(w.game().set.builtIn);
    }

    void removingASetAsksFirstAndLeavesTheFarmAnimals()
    {
        Window w(m_home.filePath(QStringLiteral("h.sqlite")));
        QCOMPARE(w.add(m_photos.filePath(QStringLiteral("Toys"))), QStringList{"3 pictures added"});
        const QString id = w.game().set.id;
        // A game is started so that the removal happens while the Toys set is in play.
        w.window.action(MenuId::Start)->trigger();
        QVERIFY(w.game().GameOpen);

        // Refused first: the question names the set in quotes, and both the chosen set and its
        // stored copy stay.
        w.prompts->confirms = false;
        w.pictures().removeSet()->trigger();
        QCOMPARE(w.prompts->questions.size(), 1);
        QVERIFY(w.prompts->questions.first().contains(QStringLiteral("\"Toys\"")));
        QCOMPARE(w.game().set.id, id);
        QVERIFY(sets::Storage(ui::qt::PicturesMenu::defaultRoot()).load(id));

        // The start-up's tidy-up comes with the history's opening; the
        // removal must not rest on it.
        QTRY_VERIFY(QFileInfo::exists(m_home.filePath(QStringLiteral("h.sqlite"))));
        QTest::qWait(200);
        w.prompts->confirms = true;
        w.pictures().removeSet()->trigger();
        QVERIFY(!sets::Storage(ui::qt::PicturesMenu::defaultRoot()).load(id));
        QVERIFY(w.game().set.builtIn);
        QCOMPARE(w.title(), QStringLiteral("Pictures : Farm animals"));
        QCOMPARE(w.items(), (QStringList{"Farm animals*", "-", "Add pictures from a folder…", "Add pictures from a file…",
                                         "Share this set…", "Edit this set…", "Remove this set…"}));
        // The game on show went on with the farm animals.
        QCOMPARE(w.game().AnimalList.size(), 20);
        // The removal raised no message through the dialogs.
        QVERIFY(w.dialogs->messages.isEmpty());
        // Its files go too, a moment later, off the window's thread.
        QTRY_COMPARE(QDir(ui::qt::PicturesMenu::defaultRoot())
                         .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                     QStringList());
    }

    void aSetGoneFromTheDiskIsToldAndNotChosen()
    {
        Window w(m_home.filePath(QStringLiteral("h.sqlite")));
        QCOMPARE(w.add(m_photos.filePath(QStringLiteral("Toys"))), QStringList{"3 pictures added"});
        w.choose(QStringLiteral("Farm animals"));
        // The stored sets are deleted behind the window's back after switching away, so the set
        // about to be chosen is missing but not in use.
        QVERIFY(QDir(ui::qt::PicturesMenu::defaultRoot()).removeRecursively());
        w.choose(QStringLiteral("Toys"));
        // One message tells of it, the built-in set stays chosen, and Toys is no longer on the
        // menu.
        QCOMPARE(w.dialogs->messages.size(), 1);
        QVERIFY(w.game().set.builtIn);
        QCOMPARE(w.items(), (QStringList{"Farm animals*", "-", "Add pictures from a folder…", "Add pictures from a file…",
                                         "Share this set…", "Edit this set…", "Remove this set…"}));
    }

    void aCancelledImportMakesNoSetAndSaysSo()
    {
        Window w(m_home.filePath(QStringLiteral("h.sqlite")));
        w.prompts->folder = m_photos.filePath(QStringLiteral("Many"));
        w.pictures().addFromFolder()->trigger();
        QVERIFY(!w.pictures().addFromFolder()->isEnabled()); // one import at a time
        // Cancel at once, while the worker is at its first pictures: waiting
        // for the progress to show a figure first lets a fast machine finish.
        QProgressDialog *progress = w.pictures().progressDialog();
        QVERIFY(progress && progress->isVisible());
        // findChild returns the first push button in the progress dialog, which is its Cancel
        // button here.
        QTest::mouseClick(progress->findChild<QPushButton *>(), Qt::LeftButton);
        // A cancelled import still ends with a summary; the worker gets up to 30 seconds to stop.
        QTRY_COMPARE_WITH_TIMEOUT(w.prompts->summaries.size(), 1, 30000);
        QVERIFY(w.game().set.builtIn);
        QVERIFY(sets::Storage(ui::qt::PicturesMenu::defaultRoot()).list().isEmpty());
        // "ancel" matches both "Cancel" and "cancelled". On failure, the summary lines are shown
        // joined by "|".
        QVERIFY2(w.prompts->summaries.first().join(QLatin1Char(' ')).contains(QStringLiteral("ancel")),
                 qPrintable(w.prompts->summaries.first().join(QLatin1Char('|'))));
        // The progress dialog goes away a little later, and then the folder action is enabled
        // again.
        QTRY_VERIFY(!w.pictures().progressDialog());
        QVERIFY(w.pictures().addFromFolder()->isEnabled());
    }

    // F10, then the arrows along the bar to the menu and down into it.
    void theMenuByKeyboard()
    {
        Window w(m_home.filePath(QStringLiteral("h.sqlite")));
        QCOMPARE(w.add(m_photos.filePath(QStringLiteral("Toys"))), QStringList{"3 pictures added"});
        w.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w.window));
        // Keys go to the focused widget, or to the window when nothing has focus.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &w.window, Qt::Key_F10);
        QMenuBar *bar = w.window.menuBar();
        // F10 makes one bar action active, not necessarily the Pictures one.
        QTRY_VERIFY(bar->activeAction());
        // Walks right along the bar. Each press must change the active action, so a bar that stops
        // moving fails here instead of looping.
        while (bar->activeAction() != w.pictures().menu()->menuAction()) {
            const QAction *before = bar->activeAction();
            QTest::keyClick(bar, Qt::Key_Right);
            QVERIFY(bar->activeAction() != before);
        }
        // Down opens the active menu, which is the Pictures one.
        QTest::keyClick(bar, Qt::Key_Down);
        QMenu *menu = w.pictures().menu();
        QTRY_VERIFY(menu->isVisible());
        QTest::keyClick(menu, Qt::Key_Return); // the first item: the farm animals
        QTRY_VERIFY(w.game().set.builtIn);
        QCOMPARE(w.title(), QStringLiteral("Pictures : Farm animals"));
    }
};

// Supplies main, with the QApplication the offscreen window needs.
QTEST_MAIN(PicturesMenuTest)
#include "tst_picturesmenu.moc"

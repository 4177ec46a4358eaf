// A set shared through the real Pictures menu in one home and added through
// it in another: the real pointer on the menus, the standard save and open
// dialogs typed into, the progress and the summary as a parent sees them.
#include "support/picturefolder.h"
#include "support/xpointer.h"

#include "qt/fonts.h"
#include "qt/quizwindow.h"
#include "sets/importer.h"
#include "sets/storage.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace testing;
using namespace testing::pictures;

namespace {

QPoint centreOf(const QWidget *widget, const QRect &area)
{
    return widget->mapToGlobal(area.center());
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Answers the modal dialogs as a parent does: types the file's path into the
// standard file dialog and presses its Save or Open button; reads a message and presses OK.
// Dialogs run their own event loop, so this works from a timer inside it.
// The dialog reads its folders on a thread of its own and acts on them at
// any moment: a path it wrote over is typed again and a click that only
// closed its list of names is made again, as a parent would.
class DialogAnswerer : public QObject {
public:
    explicit DialogAnswerer(const QString &path) : m_path(path)
    {
        connect(&m_timer, &QTimer::timeout, this, &DialogAnswerer::look);
        m_timer.start(100);
        m_sinceClick.start();
    }
    QStringList fileDialogs; // their titles
    QStringList messages;    // their texts

private:
    void look()
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible())
            return;
        if (auto *dialog = qobject_cast<QFileDialog *>(modal)) {
            auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            if (!name || !name->isVisible())
                return;
            if (modal != m_seen) {
                m_seen = modal;
                fileDialogs << dialog->windowTitle();
            }
            // The dialog fills the field in itself once it has read its
            // first folder, over what was typed before.
            if (name->text() != m_path) {
                name->setFocus();
                name->selectAll();
                QTest::keyClicks(name, m_path);
                m_sinceClick.start();
                m_wait = 500;
                return;
            }
            if (QCompleter *completer = name->completer(); completer && completer->popup()->isVisible()) {
                // It takes the Return or the click while it shows.
                QTest::keyClick(completer->popup(), Qt::Key_Escape);
                m_sinceClick.start();
                return;
            }
            auto *buttons = dialog->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
            QAbstractButton *accept = nullptr;
            for (QAbstractButton *button : buttons ? buttons->buttons() : QList<QAbstractButton *>())
                if (buttons->buttonRole(button) == QDialogButtonBox::AcceptRole)
                    accept = button;
            if (accept && m_sinceClick.hasExpired(m_wait))
                clickOn(accept);
        } else if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            QAbstractButton *ok = box->button(QMessageBox::Ok);
            if (!ok || !ok->isVisible())
                return;
            if (modal != m_seen) {
                m_seen = modal;
                messages << box->text();
                m_sinceClick.start();
                m_wait = 200;
                return;
            }
            if (m_sinceClick.hasExpired(m_wait))
                clickOn(ok);
        }
    }

    void clickOn(QAbstractButton *button)
    {
        xdotool(pointTo(button->mapToGlobal(button->rect().center()))
                + QStringList{QStringLiteral("click"), QStringLiteral("1")});
        // Another try only once this one has had time to be answered.
        m_sinceClick.start();
        m_wait = 1500;
    }

    QString m_path;
    QTimer m_timer;
    QPointer<QWidget> m_seen;
    QElapsedTimer m_sinceClick;
    int m_wait = 500;
};

// Opens the menu from the menu bar and clicks the item, with the real pointer.
bool clickMenuItem(ui::qt::QuizWindow &window, QMenu *menu, QAction *item)
{
    QMenuBar *bar = window.menuBar();
    if (!xdotool(pointTo(centreOf(bar, bar->actionGeometry(menu->menuAction())))
                 + QStringList{QStringLiteral("click"), QStringLiteral("1")}))
        return false;
    if (!QTest::qWaitFor([menu] { return menu->isVisible(); }, 5000))
        return false;
    QTest::qWait(200);
    return xdotool(pointTo(centreOf(menu, menu->actionGeometry(item)))
                   + QStringList{QStringLiteral("click"), QStringLiteral("1")});
}

bool openWindow(ui::qt::QuizWindow &window)
{
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return false;
    window.activateWindow();
    return QTest::qWaitForWindowActive(&window);
}

} // namespace

class ShareWindowTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void aSetSharedInOneHomeIsAddedInAnother()
    {
        ui::qt::installFontSubstitutions();
        QTemporaryDir base;
        const QString folder = base.filePath(QStringLiteral("Fruit bowl"));
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(writeFile(folder + QStringLiteral("/apple.jpg"), jpeg(QSize(640, 480), 1)));
        QVERIFY(writeFile(folder + QStringLiteral("/pear.png"), png(QSize(300, 500), 2)));
        QVERIFY(writeFile(folder + QStringLiteral("/plum.jpg"), jpeg(QSize(800, 600), 3)));
        QVERIFY(writeFile(folder + QStringLiteral("/names.csv"),
                          QStringLiteral("file,English,Italian,River Plate Spanish\n"
                                         "apple.jpg,Apple,Mela,Manzana\npear.png,Pear,Pera,Pera\n"
                                         "plum.jpg,Plum,Prugna,Ciruela\n")
                              .toUtf8()));
        const QString firstHome = base.filePath(QStringLiteral("first"));
        const QString secondHome = base.filePath(QStringLiteral("second"));
        const QString firstSets = firstHome + QStringLiteral("/sets");
        const QString secondSets = secondHome + QStringLiteral("/sets");
        const sets::Summary made = sets::Importer(firstSets, folder).run();
        QCOMPARE(made.error, QString());
        const sets::Set original = *sets::Storage(firstSets).load(made.setId);
        const QByteArray voice = "RIFF a parent says apple";
        QVERIFY(writeFile(sets::voiceFile(original, original.entries.first(), sets::English), voice));

        QVERIFY(QDir().mkpath(base.filePath(QStringLiteral("memory stick"))));
        const QString shared = base.filePath(QStringLiteral("memory stick/Fruit bowl.zip"));

        {
            ui::qt::QuizParts parts;
            parts.setsFolder = firstSets;
            parts.historyFile = firstHome + QStringLiteral("/history.sqlite");
            ui::qt::QuizWindow window(std::move(parts));
            QVERIFY(openWindow(window));
            ui::qt::PicturesMenu *pictures = window.picturesMenu();
            QVERIFY(pictures->choose(made.setId));
            pictures->refresh();
            QVERIFY(pictures->shareSet()->isEnabled());

            DialogAnswerer answerer(shared);
            QVERIFY(clickMenuItem(window, pictures->menu(), pictures->shareSet()));
            QTRY_COMPARE_WITH_TIMEOUT(answerer.messages.size(), 1, 20000);
            QCOMPARE(answerer.fileDialogs, QStringList{QStringLiteral("Share this set")});
            QVERIFY2(answerer.messages.first().startsWith(QStringLiteral("The pictures are in \"Fruit bowl.zip\".")),
                     qPrintable(answerer.messages.first()));
            QVERIFY(QFileInfo(shared).size() > 0);

            // The farm animals are not passed on.
            QVERIFY(pictures->choose(QString::fromLatin1(sets::BuiltInId)));
            pictures->refresh();
            QVERIFY(!pictures->shareSet()->isEnabled());
        }

        {
            ui::qt::QuizParts parts;
            parts.setsFolder = secondSets;
            parts.historyFile = secondHome + QStringLiteral("/history.sqlite");
            ui::qt::QuizWindow window(std::move(parts));
            QVERIFY(openWindow(window));
            ui::qt::PicturesMenu *pictures = window.picturesMenu();
            QCOMPARE(pictures->menu()->title(), QStringLiteral("Pictures : Farm animals"));

            DialogAnswerer answerer(shared);
            QVERIFY(clickMenuItem(window, pictures->menu(), pictures->addFromFile()));
            QTRY_COMPARE_WITH_TIMEOUT(answerer.messages.size(), 1, 30000);
            QCOMPARE(answerer.fileDialogs, QStringList{QStringLiteral("Add pictures from a file")});
            QCOMPARE(answerer.messages.first(), QStringLiteral("3 pictures added"));

            // The new set is played at once, with the names of the first home.
            QCOMPARE(pictures->menu()->title(), QStringLiteral("Pictures : Fruit bowl"));
            const sets::Set &playing = window.form1().game().set;
            QCOMPARE(playing.name, original.name);
            QCOMPARE(playing.entries.size(), original.entries.size());
            QVERIFY(playing.folder.startsWith(secondSets));
            for (int i = 0; i < original.entries.size(); ++i) {
                for (int language : {sets::English, sets::Italian, sets::RiverPlate})
                    QCOMPARE(playing.entries[i].nameFor(language), original.entries[i].nameFor(language));
                QCOMPARE(QImage(playing.entries[i].picture), QImage(original.entries[i].picture));
            }
            QCOMPARE(fileBytes(sets::voiceFile(playing, playing.entries.first(), sets::English)), voice);
            // The check list shows them (entry 0 is the list's blank line).
            QStringList listed;
            for (int i = 1; i < window.model().NameList.count(); ++i)
                listed << window.model().NameList.entries()[size_t(i)].text;
            QCOMPARE(listed, (QStringList{QStringLiteral("Apple"), QStringLiteral("Pear"), QStringLiteral("Plum")}));
        }
    }
};

QTEST_MAIN(ShareWindowTest)
#include "tst_sharewindow.moc"

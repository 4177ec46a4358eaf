// A slow disk under the real window: every flush to the disk held for a
// second and a half, as a busy network home or a worn memory stick holds it.
// Changing a setting, adding a player, saving the name list as Extra and
// closing a file dialog keep the window answering, and all of it still
// reaches the disk.
#include "names/extrafile.h"
#include "qt/dialogstate.h"
#include "qt/fonts.h"
#include "qt/playermenu.h"
#include "qt/quizwindow.h"
#include "support/fakes.h"
#include "support/heartbeat.h"
#include "support/history.h"
#include "ui/lastingsettings.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QProcess>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryFile>
#include <QTest>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

using namespace testing;
using ui::MenuId;

namespace {

constexpr int HeldMs = 1500;

enum class Doing { SettingsAndANewPlayer, SaveExtra, SaveExtraAndClose, FileDialog };

// strace attached to this process: each fsync and fdatasync, of any
// thread, waits HeldMs before the kernel starts it.
class SlowFlushes {
public:
    ~SlowFlushes()
    {
        if (m_strace.state() == QProcess::NotRunning)
            return;
        m_strace.terminate(); // detaches
        m_strace.waitForFinished();
    }

    bool start(QString *why)
    {
        m_strace.start(QStringLiteral("strace"),
                       {QStringLiteral("-f"), QStringLiteral("-o"), QStringLiteral("/dev/null"), QStringLiteral("-e"),
                        QStringLiteral("trace=fsync,fdatasync"), QStringLiteral("-e"),
                        QStringLiteral("inject=fsync,fdatasync:delay_enter=%1").arg(HeldMs * 1000), QStringLiteral("-p"),
                        QString::number(QCoreApplication::applicationPid())});
        if (!m_strace.waitForStarted()) {
            *why = QStringLiteral("strace cannot be run here");
            return false;
        }
        QByteArray said;
        if (!QTest::qWaitFor([&] { return (said += m_strace.readAllStandardError()).contains("attached"); }, 10000)) {
            *why = QString::fromLocal8Bit(said);
            return false;
        }
        QTest::qWait(500); // every thread
        return true;
    }

private:
    QProcess m_strace;
};

// How long one flush of a file of the test's own takes now.
qint64 flushMs()
{
    QTemporaryFile file;
    if (!file.open())
        return -1;
    file.write("x");
    file.flush();
    QElapsedTimer clock;
    clock.start();
    ::fdatasync(file.handle());
    return clock.elapsed();
}

} // namespace

class SlowDiskTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;

private slots:
    void initTestCase()
    {
        isolateHome(m_home);
        ui::qt::installFontSubstitutions();
        ui::qt::keepQtDialogStateOffTheDisk(); // as the program does at start
    }

    // What the player does, each on a slow disk: the window answers all the
    // while, and what was saved is on the disk all the same.
    void theWindowDoesNotWaitForTheDisk_data()
    {
        QTest::addColumn<Doing>("doing");
        QTest::newRow("settings and a new player") << Doing::SettingsAndANewPlayer;
        QTest::newRow("Save as Extra") << Doing::SaveExtra;
        // Nothing lost: the window stays until the list is on the disk.
        QTest::newRow("Save as Extra, then closing at once") << Doing::SaveExtraAndClose;
        // Qt's file dialog saves its own state as it closes.
        QTest::newRow("a file dialog opened and closed") << Doing::FileDialog;
    }
    void theWindowDoesNotWaitForTheDisk()
    {
        QFETCH(Doing, doing);
        QTemporaryDir dir;
        // The Extra file is the working folder's.
        const QString workingFolder = QDir::currentPath();
        QVERIFY(QDir::setCurrent(dir.path()));
        const auto back = qScopeGuard([&] { QDir::setCurrent(workingFolder); });
        ui::qt::QuizParts parts;
        parts.dialogs = std::make_unique<ScriptedDialogs>();
        auto &dialogs = static_cast<ScriptedDialogs &>(*parts.dialogs);
        parts.historyFile = dir.filePath(QStringLiteral("history.sqlite"));
        ui::qt::QuizWindow window(std::move(parts));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QTRY_VERIFY(window.keeper().isOpen());

        SlowFlushes slow;
        QString why;
        if (!slow.start(&why))
            QSKIP(qPrintable(why));
        QVERIFY2(flushMs() >= HeldMs - 100, "the disk is not slow");

        Heartbeat heartbeat;
        heartbeat.start();
        if (doing == Doing::SettingsAndANewPlayer) {
            // The voice off, and on again, from the menu.
            window.action(MenuId::VoiceOff)->trigger();
            QTest::qWait(300);
            window.action(MenuId::VoiceOn)->trigger();
            QTest::qWait(300);
            window.action(MenuId::VoiceOff)->trigger();
            QTest::qWait(300);
            // A new player, typed into the real input box.
            // The box is modal: the keys come from a timer inside its own loop.
            QTimer typist;
            QObject::connect(&typist, &QTimer::timeout, [&typist] {
                auto *ask = qobject_cast<QInputDialog *>(QApplication::activeModalWidget());
                QLineEdit *line = ask ? ask->findChild<QLineEdit *>() : nullptr;
                if (!line || !ask->isVisible())
                    return;
                typist.stop();
                QTest::keyClicks(line, QStringLiteral("Ann"));
                QTest::keyClick(line, Qt::Key_Return);
            });
            typist.start(50);
            window.playerMenu()->newPlayer()->trigger();
            QTRY_COMPARE(window.keeper().currentName(), QStringLiteral("Ann"));
            QTest::qWait(HeldMs + 500);
        } else if (doing == Doing::FileDialog) {
            // Export as CSV's real save dialog, closed with Escape three times.
            for (int time = 0; time < 3; ++time) {
                bool closed = false;
                QTimer closer;
                QObject::connect(&closer, &QTimer::timeout, [&] {
                    auto *box = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
                    if (!box || !box->isVisible())
                        return;
                    closer.stop();
                    QTest::keyClick(box, Qt::Key_Escape);
                    closed = true;
                });
                closer.start(50);
                window.playerMenu()->exportCsv()->trigger();
                QVERIFY(closed);
                QTest::qWait(300);
            }
            QVERIFY(!QFile::exists(QDir::homePath() + QStringLiteral("/.config/QtProject.conf")));
        } else {
            const QByteArray list = names::encodeExtraFile(window.model().NameList.entries());
            const QString extra = dir.filePath(QStringLiteral("StrawmillExtra.txt"));
            window.action(MenuId::SaveExtra)->trigger();
            if (doing == Doing::SaveExtraAndClose) {
                window.close();
                QTest::qWait(300);
                QVERIFY(window.isVisible());
                QTRY_VERIFY_WITH_TIMEOUT(!window.isVisible(), 2 * HeldMs + 2000);
                QCOMPARE(readFile(extra), list);
            } else {
                QTRY_COMPARE_WITH_TIMEOUT(readFile(extra), list, 2 * HeldMs + 2000);
            }
            QCOMPARE(dialogs.messages.size(), 0);
            QTest::qWait(300);
        }
        heartbeat.stop();
        QVERIFY2(heartbeat.longestMs() < 100,
                 qPrintable(QStringLiteral("the window stalled for %1 ms").arg(heartbeat.longestMs())));

        if (doing == Doing::SettingsAndANewPlayer) {
            // On the disk all the same.
            ui::LastingSettings::waitForWrites();
            const QSettings saved(ui::LastingSettings::fileName(), QSettings::NativeFormat);
            QCOMPARE(saved.value(QStringLiteral("player")).toString(), QStringLiteral("Ann"));
            QCOMPARE(saved.value(QStringLiteral("voice/on")).toBool(), false);
        }
    }
};

QTEST_MAIN(SlowDiskTest)
#include "tst_slowdisk.moc"

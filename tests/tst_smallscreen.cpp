// A 640x480 screen under a real window manager: the window opens whole on
// it, frame, menu bar and game included, the game drawn smaller.
#include "qt/fonts.h"
#include "qt/quizwindow.h"

#include <QAction>
#include <QDeadlineTimer>
#include <QMenuBar>
#include <QProcess>
#include <QScreen>
#include <QToolButton>
#include <QTest>

#include <xcb/xcb.h>

#include <memory>

namespace {

// Whether a window manager has taken the screen: it names its own window
// on the root window, as every EWMH window manager does.
bool windowManagerRunning()
{
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return false;
    }
    const char name[] = "_NET_SUPPORTING_WM_CHECK";
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&free)> atom(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, sizeof name - 1, name), nullptr), &free);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    std::unique_ptr<xcb_get_property_reply_t, decltype(&free)> reply(
        xcb_get_property_reply(connection,
                               xcb_get_property(connection, 0, root, atom ? atom->atom : XCB_ATOM_NONE,
                                                XCB_ATOM_WINDOW, 0, 1),
                               nullptr),
        &free);
    const bool running = reply && xcb_get_property_value_length(reply.get()) > 0;
    xcb_disconnect(connection);
    return running;
}

} // namespace

class SmallScreenTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        ui::qt::installFontSubstitutions();
        m_windowManager.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
        QVERIFY2(m_windowManager.waitForStarted(), "openbox could not be started");
        const QDeadlineTimer deadline(15000);
        while (!windowManagerRunning() && !deadline.hasExpired())
            QTest::qWait(100);
        QVERIFY2(windowManagerRunning(), "openbox did not take the screen");
    }

    void cleanupTestCase()
    {
        m_windowManager.terminate();
        m_windowManager.waitForFinished(5000);
    }

    void theWholeWindowFitsWhenItOpens()
    {
        QScreen *screen = QGuiApplication::primaryScreen();
        QCOMPARE(screen->geometry().size(), QSize(640, 480));
        ui::qt::QuizWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Framed by the window manager, title bar and all, and on the screen.
        QTRY_VERIFY_WITH_TIMEOUT(window.frameGeometry() != window.geometry(), 10000);
        QTRY_VERIFY2_WITH_TIMEOUT(screen->availableGeometry().contains(window.frameGeometry()),
                                  qPrintable(QStringLiteral("frame at %1,%2 %3x%4")
                                                 .arg(window.frameGeometry().x())
                                                 .arg(window.frameGeometry().y())
                                                 .arg(window.frameGeometry().width())
                                                 .arg(window.frameGeometry().height())),
                                  10000);
        // The game, drawn smaller, inside the client area, and every menu
        // of the bar on it, or behind the bar's » button at its end where
        // the bar is too narrow for all of them.
        auto *surface = window.findChild<QWidget *>(QStringLiteral("surface"));
        QTRY_VERIFY(window.scaling().scale() < 1);
        QVERIFY(surface->rect().contains(window.scaling().rect(0, 0, ui::Form::DesignClientWidth,
                                                               ui::Form::DesignClientHeight)));
        QMenuBar *bar = window.menuBar();
        auto *more = bar->findChild<QToolButton *>(QStringLiteral("qt_menubar_ext_button"));
        for (QAction *action : bar->actions()) {
            const bool onTheBar = bar->rect().contains(bar->actionGeometry(action));
            QVERIFY2(onTheBar || (more && more->isVisible() && bar->rect().contains(more->geometry())),
                     qPrintable(action->text()));
        }
        // A game shows whole too: the picture and the cards in the window.
        window.action(ui::MenuId::Start)->trigger();
        for (QWidget *child : surface->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
            if (child->isVisible() && child->objectName() != QLatin1String("FocusRing"))
                QVERIFY2(surface->rect().contains(child->geometry()), qPrintable(child->objectName()));
        }
    }

private:
    QProcess m_windowManager;
};

QTEST_MAIN(SmallScreenTest)
#include "tst_smallscreen.moc"

// Child mode: the game over the whole screen with nothing a stray click or
// key could end it with, and the parent's way out; and the input that came
// while an answer's feedback showed.
#include "qt/quizwindow.h"

#include "qt/widgets.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenuBar>
#include <QStyleHints>
#include <QTimer>

namespace ui::qt {

namespace {

// The window-wide keys that leave full screen or open the menus.
const char *const EscapeKeys[] = {"ToggleFullScreen", "LeaveFullScreen", "OpenMenuBar"};

} // namespace

void QuizWindow::buildChildMode()
{
    // Young children's double-clicks are slow; a single click still says
    // the card's name at once, as it never waits for a second one.
    QGuiApplication::styleHints()->setMouseDoubleClickInterval(DoubleClickMilliseconds);

    m_playFullScreen = new PlayButtonWidget(m_surface, true);
    m_playFullScreen->setObjectName(QStringLiteral("PlayFullScreen"));
    m_playFullScreen->hide();
    connect(m_playFullScreen, &QAbstractButton::clicked, this, [this] {
        setChildMode(true);
        handle([this] { m_form1->menuChosen(MenuId::Start); });
    });

    m_lock = new LockWidget(m_surface);
    m_lock->setObjectName(QStringLiteral("ParentLock"));
    connect(m_lock, &LockWidget::held, this, [this] { setChildMode(false); });

    m_parentHold = new QTimer(this);
    m_parentHold->setSingleShot(true);
    m_parentHold->setInterval(ParentHoldMilliseconds);
    connect(m_parentHold, &QTimer::timeout, this, [this] { setChildMode(false); });

    qApp->installEventFilter(this);
}

void QuizWindow::setChildMode(bool on)
{
    if (on == m_childMode)
        return;
    m_childMode = on;
    m_parentHold->stop();
    for (const char *name : EscapeKeys) {
        if (auto *key = findChild<QAction *>(QLatin1String(name)))
            key->setEnabled(!on);
    }
    menuBar()->setEnabled(!on);
    menuBar()->setVisible(!on);
    if (on) {
        m_stateBeforeChildMode = windowState();
        setWindowState(windowState() | Qt::WindowFullScreen);
    } else {
        setWindowState(m_stateBeforeChildMode);
    }
    m_lock->setVisible(on);
    placeLock();
    if (!m_pausing)
        sync();
}

void QuizWindow::placeLock()
{
    if (!m_lock)
        return;
    const int side = std::max(24, qRound(28 * scaling().scale()));
    m_lock->setGeometry(m_surface->width() - side - 2, 2, side, side);
    m_lock->raise();
}

bool QuizWindow::childModeKey(QObject *watched, QEvent *event)
{
    if (!m_childMode || (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease))
        return false;
    auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget || widget->window() != this)
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    switch (key->key()) {
    case Qt::Key_Escape:
        // Held: the first press starts the count, the last release stops it;
        // the repeats of a held key come between.
        if (!key->isAutoRepeat()) {
            if (event->type() == QEvent::KeyPress && !m_parentHold->isActive())
                m_parentHold->start();
            else if (event->type() == QEvent::KeyRelease)
                m_parentHold->stop();
        }
        return true;
    case Qt::Key_F10:
    case Qt::Key_F11:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Menu:
        return true;
    default:
        return false;
    }
}

bool QuizWindow::refusesPickup(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick && type != QEvent::MouseMove
        && type != QEvent::MouseButtonRelease)
        return false;
    auto *widget = qobject_cast<QWidget *>(watched);
    // A card is taken up by a press on it, or on the background after a click.
    if (!widget || (widget != m_surface && cardIndex(widget) == 0))
        return false;
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        if (!m_refusingPickups)
            return false;
        m_eatingPointer = true;
        return true;
    case QEvent::MouseButtonRelease:
        if (!m_eatingPointer)
            return false;
        if (static_cast<QMouseEvent *>(event)->buttons() == Qt::NoButton)
            m_eatingPointer = false;
        return true;
    default:
        return m_eatingPointer;
    }
}

void QuizWindow::deliverInputMadeDuringFeedback()
{
    m_feedbackShown = false;
    const bool outer = !m_refusingPickups;
    m_refusingPickups = true;
    // What the window system kept back comes in now: read, then delivered.
    for (int round = 0; round < 3; ++round)
        QCoreApplication::processEvents();
    if (outer)
        m_refusingPickups = false;
}

} // namespace ui::qt

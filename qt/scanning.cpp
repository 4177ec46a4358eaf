#include "qt/scanning.h"

#include "qt/quizwindow.h"

#include <QApplication>
#include <QKeyEvent>

#include <algorithm>

namespace ui::qt {

Scanner::Scanner(QuizWindow &window)
    : QObject(&window)
    , m_window(window)
{
    m_stepTimer.setInterval(1500);
    m_restTimer.setSingleShot(true);
    connect(&m_stepTimer, &QTimer::timeout, this, &Scanner::step);
    connect(&m_restTimer, &QTimer::timeout, this, [this] {
        if (m_mode == Mode::OneSwitch)
            m_stepTimer.start();
        step();
    });
}

Scanner::~Scanner()
{
    qApp->removeEventFilter(this);
}

void Scanner::setMode(Mode mode)
{
    if (mode == m_mode)
        return;
    m_mode = mode;
    m_stepTimer.stop();
    m_restTimer.stop();
    m_at = nullptr;
    m_held = false;
    if (mode == Mode::Off) {
        qApp->removeEventFilter(this);
        return;
    }
    qApp->installEventFilter(this);
    m_seenShowings = m_window.form1().game().Showings;
    rest();
}

void Scanner::setStepMilliseconds(int milliseconds)
{
    m_stepTimer.setInterval(milliseconds);
}

void Scanner::setKeys(int chooseKey, int moveKey)
{
    m_chooseKey = chooseKey;
    m_moveKey = moveKey;
}

int Scanner::restMilliseconds() const
{
    // Long enough to see what happened, and never shorter than a step.
    return std::max(1500, m_stepTimer.interval());
}

bool Scanner::isChooseKey(int key) const
{
    if (m_chooseKey != 0)
        return key == m_chooseKey;
    if (m_mode == Mode::TwoSwitches)
        return key == Qt::Key_Return || key == Qt::Key_Enter;
    return key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter;
}

bool Scanner::isMoveKey(int key) const
{
    if (m_mode != Mode::TwoSwitches)
        return false;
    return key == (m_moveKey != 0 ? m_moveKey : int(Qt::Key_Space));
}

bool Scanner::ready() const
{
    return m_window.isActiveWindow() && !m_window.pausing() && !QApplication::activePopupWidget()
        && !QApplication::activeModalWidget() && !m_window.model().NameList.visible;
}

bool Scanner::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride)
        return false;
    auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget || widget->window() != &m_window || QApplication::activePopupWidget()
        || QApplication::activeModalWidget())
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    if (!isChooseKey(key->key()) && !isMoveKey(key->key()))
        return false;
    if (type == QEvent::ShortcutOverride) {
        // A switch set to a key the window uses (F10, Escape…) is the switch.
        event->accept();
        return true;
    }
    // The switch is the scanner's alone: Space on a focused card would
    // otherwise answer it as a drop.
    if (type == QEvent::KeyRelease) {
        if (!key->isAutoRepeat()) {
            m_held = false;
            m_releasedAt = key->timestamp();
        }
        return true;
    }
    // A held key repeats as a release and a press at the same moment, not
    // always marked as a repeat: no hand lets go and presses again that fast.
    const bool repeat = key->isAutoRepeat() || m_held || key->timestamp() - m_releasedAt < RepeatGap;
    m_held = true;
    if (repeat)
        return true;
    if (isMoveKey(key->key())) {
        if (!m_restTimer.isActive())
            step();
    } else {
        choose();
    }
    return true;
}

void Scanner::step()
{
    if (m_mode == Mode::Off || !ready())
        return;
    const int showings = m_window.form1().game().Showings;
    if (showings != m_seenShowings) {
        // A new animal, however it came: a moment to look at it first.
        m_seenShowings = showings;
        rest();
        return;
    }
    const std::vector<QWidget *> order = m_window.focusOrder();
    if (order.empty()) {
        m_at = nullptr;
        return;
    }
    const auto at = std::find(order.begin(), order.end(), m_at.data());
    QWidget *next = at == order.end() || at + 1 == order.end() ? order.front() : *(at + 1);
    m_at = next;
    m_window.highlight(next);
}

void Scanner::choose()
{
    QWidget *target = m_at;
    if (!target || !target->isVisible() || !ready())
        return;
    m_stepTimer.stop();
    m_at = nullptr;
    m_window.choose(target, AnswerWay::Scanning);
    m_seenShowings = m_window.form1().game().Showings;
    rest();
}

void Scanner::rest()
{
    m_stepTimer.stop();
    m_at = nullptr;
    m_window.highlight(nullptr); // nothing to choose: nothing shown
    m_restTimer.start(restMilliseconds());
}

} // namespace ui::qt

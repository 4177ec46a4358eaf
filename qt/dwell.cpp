/*
 * Lets a pointer that cannot click choose by resting. A 40 ms timer reads the pointer and finds
 * the card or play button under it. It then grows a ring around the pointer in proportion to how
 * long the pointer has rested there. When the ring is full, the target goes to QuizWindow::choose.
 * After that a spent state blocks further choices until PauseMilliseconds have passed and the
 * pointer has moved MoveAfterChoice. setOn(true) creates the ring before it starts the timer, and
 * poll relies on that.
 */
#include "qt/dwell.h"

#include "qt/quizwindow.h"

#include <QApplication>
#include <QCursor>
#include <QPainter>

#include <algorithm>

namespace ui::qt {

// The time passing, as a ring that fills around the pointer; it takes no
// input, so the pointer stays over what it rests on.
class DwellRing : public QWidget {
public:
    explicit DwellRing(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("DwellRing"));
        // Clicks pass through to the widget beneath, and the ring never hides a card from the hit
        // test in targetAt.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }

    void showAt(QPoint local, double filled)
    {
        constexpr int Size = 56;
        // Centred on the pointer: for local (100,100) the 56-pixel square spans 72 to 128 on each
        // axis.
        setGeometry(QRect(local - QPoint(Size / 2, Size / 2), QSize(Size, Size)));
        m_filled = std::clamp(filled, 0.0, 1.0);
        // Only the ring: what lies under its middle shows through.
        setMask(QRegion(rect(), QRegion::Ellipse) - QRegion(rect().adjusted(14, 14, -14, -14), QRegion::Ellipse));
        show();
        raise();
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF ring = QRectF(rect()).adjusted(6, 6, -6, -6);
        painter.setPen(QPen(Qt::black, 10));
        painter.drawEllipse(ring);
        painter.setPen(QPen(QColor(255, 255, 0), 7, Qt::SolidLine, Qt::FlatCap));
        // Qt arcs are in sixteenths of a degree, starting from the top, and a negative span runs
        // clockwise; filled 0.25 gives -1440, a quarter turn.
        painter.drawArc(ring, 90 * 16, -qRound(m_filled * 360 * 16));
    }

private:
    double m_filled = 0;
};

Dweller::Dweller(QuizWindow &window)
    : QObject(&window)
    , m_window(window)
{
    m_poll.setInterval(PollMilliseconds);
    connect(&m_poll, &QTimer::timeout, this, &Dweller::poll);
}

Dweller::~Dweller() = default;

void Dweller::setOn(bool on)
{
    m_on = on;
    if (on) {
        // Made once, on the first switch on; the central widget owns it afterwards.
        if (!m_ring)
            m_ring = new DwellRing(m_window.centralWidget());
        m_poll.start();
    } else {
        m_poll.stop();
        cancel();
    }
}

bool Dweller::ready() const
{
    // No dwelling while the window is inactive, paused, covered by a popup or modal dialog, or
    // while the name list shows.
    return m_window.isActiveWindow() && !m_window.pausing() && !QApplication::activePopupWidget()
        && !QApplication::activeModalWidget() && !m_window.model().NameList.visible;
}

QWidget *Dweller::targetAt(QPoint global) const
{
    QWidget *found = nullptr;
    for (QWidget *widget : m_window.focusOrder()) {
        // cardIndex 0 means not a card, so only cards and the play button stay candidates.
        if (m_window.cardIndex(widget) == 0 && widget != m_window.playButton())
            continue;
        // A later widget in focus order that also contains the point replaces an earlier one, so
        // the last hit wins.
        if (widget->isVisible() && widget->rect().contains(widget->mapFromGlobal(global)))
            found = widget;
    }
    return found;
}

void Dweller::cancel()
{
    m_target = nullptr;
    if (m_ring)
        m_ring->hide();
}

void Dweller::poll()
{
    if (!ready()) {
        cancel();
        return;
    }
    const QPoint global = QCursor::pos();
    if (m_spent) {
        // Both must hold to leave the spent state: 1200 ms passed and a Manhattan move of at least
        // 24 pixels.
        if (m_spentSince.elapsed() < PauseMilliseconds || (global - m_spentAt).manhattanLength() < MoveAfterChoice)
            return;
        m_spent = false;
    }
    QWidget *target = targetAt(global);
    if (target != m_target) {
        m_target = target;
        // A new target, including none, restarts the resting clock.
        m_restingSince.start();
    }
    if (!m_target) {
        cancel();
        return;
    }
    // max(1, …) avoids division by zero; 500 ms of rest at the default 1000 ms gives 0.5, half a
    // ring.
    const double filled = double(m_restingSince.elapsed()) / std::max(1, m_dwellMilliseconds);
    QWidget *surface = m_window.centralWidget();
    m_ring->showAt(surface->mapFromGlobal(global), filled);
    if (filled < 1)
        return;
    QWidget *chosen = m_target;
    cancel();
    m_spent = true;
    m_spentAt = global;
    m_poll.stop(); // not while the answer's animation runs
    m_window.choose(chosen, AnswerWay::Dwell);
    // The pause is counted from when choose returns, not from when it was called.
    m_spentSince.start();
    // choose may have switched dwelling off; the timer restarts only if it is still on.
    if (m_on)
        m_poll.start();
}

} // namespace ui::qt

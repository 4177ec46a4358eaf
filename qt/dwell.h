// A head mouse or an eye-gaze tracker moves the pointer but cannot click:
// resting the pointer on a card or the play button chooses it.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QTimer>

class QWidget;

namespace ui::qt {

class DwellRing;
class QuizWindow;

// Watches where the pointer is (it may come from any device, so it is read
// rather than waited for) and fills a ring around it while it rests on a
// card or the play button; moving off starts again. A card is answered as a
// double-click answers it, the play button starts. The picture is left
// out: a child looks at it, and a gaze resting there would skip it. After a
// choice nothing is chosen for a moment, and not before the pointer has
// moved: a gaze that stays put never answers twice.
class Dweller : public QObject {
    Q_OBJECT
public:
    explicit Dweller(QuizWindow &window);
    ~Dweller() override;

    void setOn(bool on);
    bool isOn() const { return m_on; }
    void setDwellMilliseconds(int milliseconds) { m_dwellMilliseconds = milliseconds; }
    // What the pointer rests on now, if it could be chosen.
    QWidget *resting() const { return m_target; }

    static constexpr int PollMilliseconds = 40;
    static constexpr int PauseMilliseconds = 1200;
    // How far the pointer moves after a choice before the next may begin.
    static constexpr int MoveAfterChoice = 24;

private:
    void poll();
    void cancel();
    QWidget *targetAt(QPoint global) const;
    bool ready() const;

    QuizWindow &m_window;
    bool m_on = false;
    int m_dwellMilliseconds = 1000;
    QTimer m_poll;
    QElapsedTimer m_restingSince;
    QPointer<QWidget> m_target;
    bool m_spent = false; // a choice was made and the pointer has not moved since
    QPoint m_spentAt;
    QElapsedTimer m_spentSince;
    DwellRing *m_ring = nullptr;
};

} // namespace ui::qt

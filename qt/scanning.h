// One or two switches: a highlight that steps through the picture, the
// cards and the play button, and a switch that chooses what it is on.
#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

class QWidget;

namespace ui::qt {

class QuizWindow;

// Steps through what the keys can reach (QuizWindow::focusOrder), as the
// arrow keys do: focus, the ring and, on a card, the selection and its
// spoken name. A chosen card is answered as a double-click answers it, the
// picture skips, the play button starts. After each choice and each new
// animal it rests a moment, highlighting nothing, and starts again from the
// first. A switch chooses once per press: held down, or repeating, it does
// nothing more until it is let go.
class Scanner : public QObject {
    Q_OBJECT
public:
    enum class Mode { Off, OneSwitch, TwoSwitches };

    explicit Scanner(QuizWindow &window);
    ~Scanner() override;

    void setMode(Mode mode);
    Mode mode() const { return m_mode; }
    void setStepMilliseconds(int milliseconds);
    // 0: the usual keys.
    void setKeys(int chooseKey, int moveKey);
    // What a switch would choose now; null while resting.
    QWidget *highlighted() const { return m_at; }
    // The rest before scanning starts again from the first.
    int restMilliseconds() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool isChooseKey(int key) const;
    bool isMoveKey(int key) const;
    // Whether the window takes the switch now: on top, no menu or dialog
    // over it, no answer's animation running, the name list not shown.
    bool ready() const;
    void step();
    void choose();
    void rest();

    QuizWindow &m_window;
    Mode m_mode = Mode::Off;
    int m_chooseKey = 0;
    int m_moveKey = 0;
    QTimer m_stepTimer;
    QTimer m_restTimer;
    QPointer<QWidget> m_at;
    bool m_held = false;
    quint64 m_releasedAt = 0; // the event time of the switch's last release
    static constexpr quint64 RepeatGap = 40;
    int m_seenShowings = -1;
};

} // namespace ui::qt

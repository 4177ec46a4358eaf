// Playing with a switch or a pointer that cannot click: the setting, its
// menu, and the scanning and dwell that follow it.
#pragma once

#include <QObject>

#include <memory>

class QAction;
class QMenu;

namespace ui::qt {

class Dweller;
class QuizWindow;
class Scanner;

struct AccessSettings {
    enum class Mode { Off, OneSwitch, TwoSwitches, Dwell };
    Mode mode = Mode::Off;
    int stepMilliseconds = 1500;  // scanning: how long the highlight rests on each
    int dwellMilliseconds = 1000; // dwell: how long the pointer rests to choose
    // Qt key codes; 0: the usual ones (one switch: Space or Enter; two
    // switches: Space moves, Enter chooses).
    int chooseKey = 0;
    int moveKey = 0;

    static constexpr int ShortestStep = 500;
    static constexpr int LongestStep = 5000;
    static constexpr int ShortestDwell = 500;
    static constexpr int LongestDwell = 3000;
};

// Kept for the next start, as the voice is. Players have no settings of
// their own yet: this is the one place that reads and writes it.
AccessSettings savedAccess();
void saveAccess(const AccessSettings &settings);

// The "Access" submenu (at the end of the Voice menu) and the scanning or
// dwell it turns on.
class Access : public QObject {
    Q_OBJECT
public:
    Access(QuizWindow &window, QMenu *parentMenu);
    ~Access() override;

    const AccessSettings &settings() const { return m_settings; }
    void apply(const AccessSettings &settings);
    Scanner &scanner() { return *m_scanner; }
    Dweller &dweller() { return *m_dweller; }
    QMenu *menu() const { return m_menu; }

private:
    void showSettings();
    void chooseKeys();

    QuizWindow &m_window;
    AccessSettings m_settings;
    QMenu *m_menu = nullptr;
    QMenu *m_stepMenu = nullptr;
    QMenu *m_dwellMenu = nullptr;
    Scanner *m_scanner = nullptr;
    Dweller *m_dweller = nullptr;
};

} // namespace ui::qt

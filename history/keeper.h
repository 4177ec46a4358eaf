#pragma once

#include "history/history.h"
#include "ui/recorder.h"

#include <functional>
#include <optional>
#include <vector>

namespace ui {
class Dialogs;
}

namespace history {

// The history as the program uses it: opened once, the current player kept
// for the next start, the game's events noted at once and written when the
// game says so. Problems show one message each and never stop a game.
class Keeper : public ui::Recorder {
public:
    struct Clock {
        std::function<qint64()> wallMs;    // ms since the epoch, UTC
        std::function<qint64()> elapsedMs; // any steady count of ms
    };

    Keeper(QString path, ui::Dialogs &dialogs);
    Keeper(QString path, ui::Dialogs &dialogs, Clock clock);
    ~Keeper() override;

    // AppDataLocation/history.sqlite
    static QString defaultPath();

    // Opens the file the first time it is called; later calls do nothing.
    void open();
    History &history() { return m_history; }

    QList<Player> players();
    std::optional<Player> current();
    // The current player's name without opening anything: what the last
    // start chose, until the file is open.
    QString currentName() const;
    void choose(qint64 player);
    // Adds and chooses a new player; the reason when the name will not do.
    QString addPlayer(const QString &name);
    // Removes the current player with all their rows; another one becomes
    // current, and a fresh "Player 1" when none is left.
    bool forgetCurrent();

    void gameStarted(const ui::GameEvent &game) override;
    void animalShown() override;
    void answered(const ui::AnswerEvent &answer) override;
    void gameEnded(const ui::GameResult &result) override;
    void store() override;

private:
    void ensurePlayer();
    void remember(const Player &player);
    void writeFailed();

    History m_history;
    ui::Dialogs &m_dialogs;
    Clock m_clock;
    bool m_triedOpen = false;
    bool m_warnedWrite = false;
    std::optional<Player> m_current;

    // Noted at once, written by store().
    std::vector<std::function<bool()>> m_pending;
    std::optional<qint64> m_game;       // the running game's row
    std::optional<qint64> m_gamePlayer; // whom the running game belongs to
    qint64 m_shownAt = 0;
    int m_attempt = 0;
};

QString wayName(ui::AnswerWay way);

} // namespace history

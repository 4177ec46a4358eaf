#pragma once

#include "history/history.h"
#include "ui/recorder.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace ui {
class Dialogs;
}

namespace history {

class Writer;
struct OpenReport;

// The history as the program uses it: opened once, the current player kept
// for the next start, the game's events noted at once and handed to the
// writer's thread when the game says so. Nothing here waits for the file:
// the players are known from what the writer last told, with the changes
// asked for since. Problems show one message each and never stop a game.
class Keeper : public QObject, public ui::Recorder {
    Q_OBJECT
public:
    struct Clock {
        std::function<qint64()> wallMs;    // ms since the epoch, UTC
        std::function<qint64()> elapsedMs; // any steady count of ms
    };

    Keeper(QString path, ui::Dialogs &dialogs);
    Keeper(QString path, ui::Dialogs &dialogs, Clock clock);
    // What is not written yet gets one last try.
    ~Keeper() override;

    // AppDataLocation/history.sqlite
    static QString defaultPath();

    const QString &path() const { return m_path; }
    // Asks for the file to be opened the first time it is called; later
    // calls do nothing. changed() follows once it is.
    void open();
    bool isOpen() const { return m_open; }

    QList<Player> players();
    std::optional<Player> current();
    // The current player's name without opening anything: what the last
    // start chose, until the file is open.
    QString currentName() const;
    void choose(const QString &name);
    // Adds and chooses a new player; the reason when the name will not do.
    QString addPlayer(const QString &name);
    // Removes the current player with all their rows; another one becomes
    // current, and a fresh "Player 1" when none is left.
    bool forgetCurrent();
    // Asks for the players as the file has them now (another window may
    // have added one); changed() follows.
    void lookAgain();

    // Runs `then` once everything noted before has been tried, so that a
    // read of the file sees it; not when `context` is gone by then.
    void afterWrites(QObject *context, std::function<void()> then);
    // Blocks until everything noted and asked so far has been tried and
    // the writer's news has arrived. For tests and measurements only.
    bool waitForWriter(int timeoutMs = 30000);

    // Whether the writer last said it cannot write (another program's lock,
    // a full disk): closing then is worth a wait.
    bool writingStopped() const { return m_stopped; }
    // Hands over what was noted and tries it for at most withinMs; what
    // cannot be written by then waits in a file beside the history for the
    // next start. `done` gets the number of rows kept that way.
    void settle(int withinMs, QObject *context, std::function<void(int kept)> done);

    void gameStarted(const ui::GameEvent &game) override;
    void animalShown() override;
    void answered(const ui::AnswerEvent &answer) override;
    void gameEnded(const ui::GameResult &result) override;
    void store() override;

Q_SIGNALS:
    // The players, the current one or isOpen() changed.
    void changed();

private:
    struct Pending {
        QString name;
        quint64 request = 0;
    };
    void opened(const OpenReport &report);
    void playersRead(const QList<Player> &players, quint64 request);
    void writeFailed(const QString &error, Trouble trouble);
    void remember(const QString &name);

    QString m_path;
    ui::Dialogs &m_dialogs;
    Clock m_clock;
    std::unique_ptr<Writer> m_writer;
    bool m_triedOpen = false;
    bool m_open = false;
    bool m_warnedWrite = false;
    bool m_stopped = false;
    std::optional<QString> m_current;

    QList<Player> m_filePlayers;   // as the writer last read them
    QList<Pending> m_adding;       // asked for since
    QList<Pending> m_forgetting;

    // Noted at once, handed to the writer by store().
    std::vector<std::function<void()>> m_pending;
    std::optional<QString> m_game; // the running game's UUID
    QString m_gamePlayer;          // whom it belongs to; empty: the one chosen when the file opens
    qint64 m_shownAt = 0;
    int m_attempt = 0;
};

QString wayName(ui::AnswerWay way);

} // namespace history

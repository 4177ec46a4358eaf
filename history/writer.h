#pragma once

#include "history/history.h"

#include <QJsonObject>
#include <QObject>

#include <functional>

class QThread;

namespace history {

class WriterWorker;

// A game as the writer stores it. Its player goes by name: one added a
// moment ago has no row yet. Empty: the player chosen when the file opened.
struct GameRow {
    QString player;
    StoredGame game;
};

// An answer in the game of the given UUID; an answer whose game was not
// written (its player was forgotten) is not written either.
struct AnswerRow {
    QString game;
    StoredAnswer answer;
};

struct GameEndRow {
    QString game;
    StoredGameEnd end;
};

// What the writer found when it opened the file.
struct OpenReport {
    OpenResult result;
    QList<Player> players;
    // The player to go on with: the one asked for when the file has them,
    // else the first, else a new one of the name given for that.
    QString current;
};

// Writes the history on a thread of its own, in the order asked. What
// cannot be written yet (another program holds the file locked, the disk is
// full) stays in memory and is tried again until it is written or the
// writer ends, which gives it one last try and keeps what is still left in a
// file beside the history (waitingFiles()); the next open carries that in,
// so a lock at closing time loses nothing. Every call returns at once; the
// writer's news comes back through the callbacks, on the thread that made
// it. Each request is numbered, so news can be told apart from requests
// made after it.
class Writer : public QObject {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void(const OpenReport &)> opened;
        // The players as the file has them, once every request before the
        // numbered one is done with.
        std::function<void(const QList<Player> &, quint64 request)> players;
        // Writing stopped (once, until it goes again) or went again.
        std::function<void(const QString &error, Trouble trouble)> failed;
        std::function<void()> writingAgain;
    };

    Writer(QString path, Callbacks callbacks);
    // One last try at what is left, then the thread ends.
    ~Writer() override;

    const QString &path() const { return m_path; }

    quint64 open(const QString &wantedPlayer, const QString &firstPlayer, qint64 now);
    quint64 startGame(GameRow row);
    quint64 addAnswer(AnswerRow row);
    quint64 endGame(GameEndRow row);
    quint64 addPlayer(QString name, qint64 created);
    quint64 forgetPlayer(QString name);
    // The players as the file has them now, also those another window added.
    quint64 lookAtPlayers();

    // Runs `then` on this thread once every request made before has been
    // tried, written or not (a read of the file then sees all that could be
    // written). Nothing runs when `context` is gone by then.
    void afterWrites(QObject *context, std::function<void()> then);
    // Blocks until every request made before has been tried and its news
    // delivered. For tests and measurements only: the window never waits.
    bool waitForWrites(int timeoutMs);
    // Tries what is left, often, for at most withinMs; what still cannot be
    // written then goes into a waiting file. `done` runs on this thread with
    // the number of rows kept that way (0: all written), not when `context`
    // is gone by then.
    void settle(int withinMs, QObject *context, std::function<void(int kept)> done);

    // The files of rows that waited when a writer of this history ended.
    static QStringList waitingFiles(const QString &historyPath);

private:
    // run: true when done with (written, or never to be), false to be tried
    // again. record: the request as a waiting file keeps it; empty for one
    // that writes nothing.
    struct Job {
        std::function<bool()> run;
        QJsonObject record;
    };
    quint64 post(Job job);

    QString m_path;
    Callbacks m_callbacks;
    QThread *m_thread = nullptr;
    WriterWorker *m_worker = nullptr;
    quint64 m_requests = 0;

    friend class WriterWorker;
};

} // namespace history

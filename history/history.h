#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

#include "sets/set.h"

#include <memory>
#include <optional>

class QDate;
class QSqlQuery;

namespace history {

struct Player {
    qint64 id = 0;
    QString name;
};

// One answer as the history keeps it.
struct StoredAnswer {
    QString uuid; // made on this machine; empty: one is made when it is written
    qint64 answered = 0; // ms since the epoch, UTC
    QString language;
    int cardCount = 0;
    int picture = 0;
    QString rightName;
    QString chosenName;
    QString way; // "drop", "double-click", "keyboard", "skip", "scanning" or "dwell"
    bool correct = false;
    int attempt = 1;
    qint64 msShown = 0;
    QString setId;   // the picture set; empty: the farm animals (kept as NULL)
    QString entryId; // its entry, stable in the set; a farm animal's is its picture number (kept as NULL)
};

// A game as it begins.
struct StoredGame {
    QString uuid; // made on this machine; empty: one is made when it is written
    qint64 started = 0; // ms since the epoch, UTC
    QString language;
    int cardCount = 0;
    QString setId; // the picture set; empty: the farm animals (kept as NULL)
};

struct StoredGameEnd {
    qint64 ended = 0;
    int shots = 0;
    qint64 mistakes = 0;
    QString score; // as printed; empty: no score line
    std::optional<qint64> scoreHundredths;
    bool finished = false;
};

enum class Opened {
    Ready,       // the file as it was, or a new one where there was none
    MovedAside,  // the old file is damaged: kept under another name, a new one begun
    Busy,        // another program holds the file locked: nothing changed, try again later
    Unavailable  // nothing can be kept this time
};

struct OpenResult {
    Opened outcome = Opened::Unavailable;
    QString movedTo; // with MovedAside
    QString reason;  // with MovedAside, Busy and Unavailable
    // With MovedAside: what could still be read of the old file and is in
    // the new one.
    qint64 keptAnswers = 0;
    qint64 keptGames = 0;
};

// What a failed statement means for the file.
enum class Trouble {
    Damage, // SQLite finds the file malformed or not a database
    Busy,   // another connection holds a lock
    Refused,// the row breaks a constraint: it will never go in
    Other   // a full disk, a file size limit, a read-only file, ...: the file itself is sound
};
Trouble troubleOf(const QSqlError &error);

// One SQLite file of players, games and answers, through one connection of
// its own, used on the thread that opened it. Every value from outside goes
// in as a bound parameter.
class History {
public:
    explicit History(QString path);
    ~History();
    History(const History &) = delete;
    History &operator=(const History &) = delete;

    const QString &path() const { return m_path; }
    // Makes the folder, opens the file, checks it (PRAGMA quick_check),
    // moves a damaged one aside carrying what can still be read of it into
    // a new one, and brings the schema up to date. A lock or an I/O error
    // never moves a file aside.
    OpenResult open();
    bool isOpen() const { return m_open; }
    QSqlDatabase database() const;
    QString lastError() const { return m_lastError; }

    QList<Player> players();
    // Nothing, with lastError() empty, when there is no such player.
    std::optional<Player> playerNamed(const QString &name);
    std::optional<qint64> addPlayer(const QString &name, qint64 created);
    bool forgetPlayer(qint64 id);

    std::optional<qint64> startGame(qint64 player, const StoredGame &game);
    std::optional<qint64> startGame(qint64 player, qint64 started, const QString &language, int cardCount);
    bool endGame(qint64 game, const StoredGameEnd &end);
    bool addAnswer(qint64 player, std::optional<qint64> game, const StoredAnswer &answer);
    // What the last failure means for the file.
    Trouble lastTrouble() const { return m_lastTrouble; }
    // A statement of the caller's own on database(): its error becomes
    // lastError(), or lastError() is cleared when it had none.
    void noteFailure(const QSqlQuery &query);

private:
    enum class Connection { Open, Damaged, Busy, Failed };
    Connection openConnection();
    void closeConnection();
    bool fail(const QSqlQuery &query);
    bool fail(const QSqlError &error);
    Connection failedWith(const QSqlError &error);
    // The statement prepared once and kept; null with lastError() when it cannot be.
    QSqlQuery *prepared(std::unique_ptr<QSqlQuery> &slot, const char *sql);

    QString m_path;
    QString m_connection;
    bool m_open = false;
    QString m_lastError;
    Trouble m_lastTrouble = Trouble::Other;
    std::unique_ptr<QSqlQuery> m_insertAnswer;
    std::unique_ptr<QSqlQuery> m_insertGame;
    std::unique_ptr<QSqlQuery> m_updateGame;
};

// The name a file that cannot be read is kept under: the date added, and a
// number when that name is taken too.
QString asideName(const QString &path, const QDate &date);

} // namespace history

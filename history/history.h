#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>

#include <memory>
#include <optional>

class QDate;
class QSqlQuery;

namespace history {

struct Player {
    qint64 id = 0;
    QString name;
};

struct StoredAnswer {
    qint64 answered = 0; // ms since the epoch, UTC
    QString language;
    int cardCount = 0;
    int picture = 0;
    QString rightName;
    QString chosenName;
    QString way; // "drop", "double-click", "keyboard" or "skip"
    bool correct = false;
    int attempt = 1;
    qint64 msShown = 0;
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
    Ready,      // the file as it was, or a new one where there was none
    MovedAside, // the old file could not be read: kept under another name, a new one begun
    Unavailable // nothing can be kept this time
};

struct OpenResult {
    Opened outcome = Opened::Unavailable;
    QString movedTo; // with MovedAside
    QString reason;  // with MovedAside and Unavailable
};

// One SQLite file of players, games and answers, through one connection of
// its own. Every value from outside goes in as a bound parameter.
class History {
public:
    explicit History(QString path);
    ~History();
    History(const History &) = delete;
    History &operator=(const History &) = delete;

    const QString &path() const { return m_path; }
    // Makes the folder, opens the file, moves an unreadable one aside and
    // brings the schema up to date.
    OpenResult open();
    bool isOpen() const { return m_open; }
    QSqlDatabase database() const;
    QString lastError() const { return m_lastError; }

    QList<Player> players();
    std::optional<Player> playerNamed(const QString &name);
    std::optional<qint64> addPlayer(const QString &name, qint64 created);
    bool forgetPlayer(qint64 id);

    std::optional<qint64> startGame(qint64 player, qint64 started, const QString &language, int cardCount);
    bool endGame(qint64 game, const StoredGameEnd &end);
    bool addAnswer(qint64 player, std::optional<qint64> game, const StoredAnswer &answer);

private:
    enum class Connection { Open, Unreadable, Failed };
    Connection openConnection();
    void closeConnection();
    bool fail(const QSqlQuery &query);
    // The statement prepared once and kept; null with lastError() when it cannot be.
    QSqlQuery *prepared(std::unique_ptr<QSqlQuery> &slot, const char *sql);

    QString m_path;
    QString m_connection;
    bool m_open = false;
    QString m_lastError;
    std::unique_ptr<QSqlQuery> m_insertAnswer;
    std::unique_ptr<QSqlQuery> m_insertGame;
    std::unique_ptr<QSqlQuery> m_updateGame;
};

// The name a file that cannot be read is kept under: the date added, and a
// number when that name is taken too.
QString asideName(const QString &path, const QDate &date);

} // namespace history

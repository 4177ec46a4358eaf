#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <optional>
#include <utility>

class QSqlQuery;
class QVariant;

namespace classroom {

struct OutgoingAnswer {
    qint64 localId = 0;
    QString id; // the UUID made on this machine
    QString pupil;
    QString gameId; // empty: not part of a game
    qint64 answered = 0; // ms since the epoch, UTC
    QString language;
    int cardCount = 0;
    int picture = 0;
    QString rightName;
    QString chosenName;
    QString way;
    bool correct = false;
    int attempt = 1;
    qint64 msShown = 0;
    QString setId;   // a picture set of one's own; empty: the farm animals
    QString entryId; // its entry; empty: the farm animal's picture number is the entry
};

struct OutgoingGame {
    qint64 localId = 0;
    QString id;
    QString pupil;
    qint64 started = 0;
    std::optional<qint64> ended; // none: cut off (the program ended during it)
    QString language;
    int cardCount = 0;
    int shots = 0;
    qint64 mistakes = 0;
    QString score; // as printed; empty: no score line
    std::optional<qint64> scoreHundredths;
    bool finished = false;
    QString setId; // a picture set of one's own; empty: the farm animals
};

struct Waiting {
    qint64 answers = 0;
    qint64 games = 0;
};

// The local history seen as the class server's outbox, through an SQLite
// connection of its own on the thread that makes it. It never creates or
// migrates a file: the program's own history does that.
class Outbox {
public:
    enum class Mode {
        Current, // the history in use: rows are marked once the server has them
        Aside,   // a history set aside as unreadable: read only, damaged pages skipped where possible
    };
    Outbox(QString path, Mode mode = Mode::Current);
    ~Outbox();
    Outbox(const Outbox &) = delete;
    Outbox &operator=(const Outbox &) = delete;

    const QString &path() const { return m_path; }
    bool open();
    QString lastError() const { return m_lastError; }

    // Gives rows that have no UUID one (rows a program without the class
    // feature could have written), so that every row can go.
    bool fillMissingIds();
    std::optional<Waiting> waiting();

    // Unsent rows after the given local id, in id order, at most `limit`.
    // Games come once they have ended, or a day after they began without
    // an end: the program was closed or stopped during them. Reading a damaged file may stop
    // early: the rows before the damage come, and readWasCut() tells.
    std::optional<QList<OutgoingAnswer>> unsentAnswers(qint64 after, int limit);
    std::optional<QList<OutgoingGame>> unsentGames(qint64 after, int limit);

    // In one transaction, once the server has committed them.
    bool readWasCut() const { return m_readCut; }

    bool markSent(const QList<qint64> &answers, const QList<qint64> &games, qint64 when);

    // Histories set aside beside this one whose unsent rows have not all
    // reached the server yet, oldest first.
    QStringList asideFiles();
    bool markAsideFinished(const QString &file, qint64 when);

private:
    // Rows of answers and of games, by local id.
    using RowsOf = std::array<std::pair<const char *, QList<qint64>>, 2>;
    // Sets the column of every row to a value, in one transaction.
    bool updateEach(const RowsOf &rows, const char *column, const char *condition,
                    const std::function<QVariant()> &value);
    bool fail(const QSqlQuery &query);
    template<typename Row>
    std::optional<QList<Row>> finishRead(const QSqlQuery &query, QList<Row> rows);

    QString m_path;
    Mode m_mode;
    QString m_connection;
    QString m_lastError;
    bool m_readCut = false;
    bool m_sets = false; // the file names the picture set of each row
};

} // namespace classroom

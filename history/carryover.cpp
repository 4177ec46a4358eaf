#include "history/carryover.h"

#include "history/history.h"

#include <QHash>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QUuid>
#include <QVariant>

#include <functional>
#include <limits>
#include <memory>
#include <unordered_map>

namespace history {

namespace {

constexpr int Batch = 1000;
constexpr qint64 LargestStep = qint64(1) << 61;

using Row = QHash<QString, QVariant>;

QStringList columnsOf(const QSqlDatabase &db, const QString &table)
{
    QStringList columns;
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("PRAGMA table_info(%1)").arg(table)))
        return columns;
    while (query.next())
        columns.append(query.value(1).toString());
    return columns;
}

// One table of the damaged file, read in id order along the table's own
// b-tree. Where a page cannot be read, the reading goes on from the first
// id past it that can: only the rows on the damaged pages stay behind.
class TableReader {
public:
    TableReader(const QSqlDatabase &db, QString table, QStringList columns)
        : m_db(db)
        , m_table(std::move(table))
        , m_columns(std::move(columns))
    {
    }

    // Every row that can be read, handed over one at a time. Each round
    // starts at a larger id than the one before, so the reading ends
    // whatever the damage.
    void readAll(const std::function<void(const Row &)> &take)
    {
        if (!m_columns.contains(QStringLiteral("id")))
            return;
        QSqlQuery query(m_db);
        query.setForwardOnly(true);
        // ">=": a search that starts at an id finds that id's row too; the
        // first row past a damaged page is where the search can start.
        query.prepare(QStringLiteral("SELECT %1 FROM %2 NOT INDEXED WHERE id >= :from ORDER BY id LIMIT %3")
                          .arg(m_columns.join(QLatin1Char(',')), m_table)
                          .arg(Batch));
        qint64 from = 1; // ids start at 1
        for (;;) {
            query.bindValue(QStringLiteral(":from"), from);
            int count = 0;
            std::optional<qint64> last;
            std::optional<qint64> beforeLast;
            if (query.exec()) {
                while (query.next()) {
                    Row row;
                    for (int i = 0; i < m_columns.size(); ++i)
                        row.insert(m_columns.at(i), query.value(i));
                    beforeLast = last;
                    last = row.value(QStringLiteral("id")).toLongLong();
                    ++count;
                    take(row);
                }
            }
            const bool failed = query.lastError().isValid();
            query.finish();
            // Where this round got to, never before where it began. A
            // damaged cell can give a row an id out of place: taking the
            // larger of the last two ids read, one such row just before
            // the damage does not send the reading back over rows it has
            // read, round after round.
            qint64 reached = from;
            for (const std::optional<qint64> &id : {last, beforeLast}) {
                if (id && *id > reached)
                    reached = *id;
            }
            if (!failed && count < Batch)
                return;
            if (reached == std::numeric_limits<qint64>::max())
                return;
            if (failed) {
                const std::optional<qint64> past = firstReadableAfter(reached);
                if (!past)
                    return;
                from = *past;
            } else {
                from = reached + 1;
            }
        }
    }

private:
    // Whether a search for the ids from `id` on can be made.
    bool seekWorks(qint64 id)
    {
        QSqlQuery probe(m_db);
        probe.prepare(QStringLiteral("SELECT id FROM %1 NOT INDEXED WHERE id >= :id ORDER BY id LIMIT 1").arg(m_table));
        probe.bindValue(QStringLiteral(":id"), id);
        if (!probe.exec())
            return false;
        probe.next();
        return !probe.lastError().isValid();
    }

    // The smallest id past `failing` from which the reading can go on:
    // larger and larger steps until one works, then halving back towards
    // the damage so that no readable row after it is skipped.
    std::optional<qint64> firstReadableAfter(qint64 failing)
    {
        qint64 bad = failing;
        std::optional<qint64> good;
        for (qint64 step = 1; step <= LargestStep; step *= 2) {
            if (failing > std::numeric_limits<qint64>::max() - step)
                break;
            if (seekWorks(failing + step)) {
                good = failing + step;
                break;
            }
            bad = failing + step;
        }
        if (!good)
            return std::nullopt;
        while (*good - bad > 1) {
            const qint64 middle = bad + (*good - bad) / 2;
            (seekWorks(middle) ? *good : bad) = middle;
        }
        return good;
    }

    QSqlDatabase m_db;
    QString m_table;
    QStringList m_columns;
};

// The columns both files have, the old file's order.
QStringList common(const QStringList &from, const QStringList &to)
{
    QStringList both;
    for (const QString &column : from) {
        if (to.contains(column))
            both.append(column);
    }
    return both;
}

class RowWriter {
public:
    explicit RowWriter(QSqlDatabase &db) : m_db(db) {}

    // INSERT of the row's columns; false when the row does not go in. A row
    // that breaks a constraint is only skipped; any other failure is the
    // file's, and kept in error().
    bool insert(const QString &table, const Row &row)
    {
        QStringList columns = row.keys();
        columns.sort();
        std::unique_ptr<QSqlQuery> &query = m_statements[table + QLatin1Char(':') + columns.join(QLatin1Char(','))];
        if (!query) {
            query = std::make_unique<QSqlQuery>(m_db);
            QStringList marks;
            for (const QString &column : std::as_const(columns))
                marks.append(QLatin1Char(':') + column);
            query->prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                               .arg(table, columns.join(QLatin1Char(',')), marks.join(QLatin1Char(','))));
        }
        for (const QString &column : std::as_const(columns))
            query->bindValue(QLatin1Char(':') + column, row.value(column));
        const bool ok = query->exec();
        if (!ok && m_error.isEmpty() && troubleOf(query->lastError()) != Trouble::Refused)
            m_error = query->lastError().text();
        query->finish();
        return ok;
    }

    QString error() const { return m_error; }

private:
    QSqlDatabase &m_db;
    std::unordered_map<QString, std::unique_ptr<QSqlQuery>> m_statements;
    QString m_error;
};

QString newUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// A row whose UUID is no UUID was hit by the damage too, though SQLite
// reads it: carried over, it would reach the class server a second time
// under another id.
bool uuidDamaged(const Row &row)
{
    const QVariant uuid = row.value(QStringLiteral("uuid"));
    return !uuid.isNull() && QUuid::fromString(uuid.toString()).isNull();
}

// Every table the old file and the new one share, in one transaction on `into`.
std::optional<CarriedOver> copyRows(const QSqlDatabase &from, QSqlDatabase &into, QString *error)
{
    QSqlQuery begin(into);
    if (!begin.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
        *error = begin.lastError().text();
        return std::nullopt;
    }
    CarriedOver carried;
    {
        RowWriter out(into);
        QSet<qint64> players;
        QSet<qint64> games;
        // A row whose player was on a damaged page keeps a player of its
        // own, named by number, rather than being dropped.
        const auto ensurePlayer = [&](const QVariant &id, const QVariant &created) {
            const qint64 player = id.toLongLong();
            if (players.contains(player))
                return true;
            for (int n = 1; n < 100 && out.error().isEmpty(); ++n) {
                const QString name = n == 1 ? QStringLiteral("Player %1").arg(player)
                                            : QStringLiteral("Player %1-%2").arg(player).arg(n);
                if (out.insert(QStringLiteral("players"), {{QStringLiteral("id"), player},
                                                           {QStringLiteral("name"), name},
                                                           {QStringLiteral("name_key"), name.toCaseFolded()},
                                                           {QStringLiteral("created"), created.toLongLong()}})) {
                    players.insert(player);
                    return true;
                }
            }
            return false;
        };
        const auto columns = [&](const QString &table) {
            return common(columnsOf(from, table), columnsOf(into, table));
        };

        TableReader(from, QStringLiteral("players"), columns(QStringLiteral("players"))).readAll([&](const Row &row) {
            if (out.insert(QStringLiteral("players"), row)) {
                players.insert(row.value(QStringLiteral("id")).toLongLong());
                ++carried.players;
            }
        });

        const QStringList gameColumns = columns(QStringLiteral("games"));
        TableReader(from, QStringLiteral("games"), gameColumns).readAll([&](Row row) {
            if (uuidDamaged(row))
                return;
            if (!ensurePlayer(row.value(QStringLiteral("player_id")), row.value(QStringLiteral("started"))))
                return;
            // From before the class server: an id of its own now.
            if (row.value(QStringLiteral("uuid")).isNull())
                row.insert(QStringLiteral("uuid"), newUuid());
            // From before the chart: the score as a number, as the schema's second step works it out.
            if (!gameColumns.contains(QStringLiteral("score_hundredths"))) {
                const QString score = row.value(QStringLiteral("score")).toString();
                if (!score.isEmpty())
                    row.insert(QStringLiteral("score_hundredths"), qRound64(score.toDouble() * 100));
            }
            if (out.insert(QStringLiteral("games"), row)) {
                games.insert(row.value(QStringLiteral("id")).toLongLong());
                ++carried.games;
            }
        });

        TableReader(from, QStringLiteral("answers"), columns(QStringLiteral("answers"))).readAll([&](Row row) {
            if (uuidDamaged(row))
                return;
            if (!ensurePlayer(row.value(QStringLiteral("player_id")), row.value(QStringLiteral("answered"))))
                return;
            // Its game was on a damaged page: the answer still counts, outside a game.
            const QVariant game = row.value(QStringLiteral("game_id"));
            if (!game.isNull() && !games.contains(game.toLongLong()))
                row.insert(QStringLiteral("game_id"), QVariant());
            if (row.value(QStringLiteral("uuid")).isNull())
                row.insert(QStringLiteral("uuid"), newUuid());
            if (out.insert(QStringLiteral("answers"), row))
                ++carried.answers;
        });

        // The histories set aside before, whose rows have reached the class server.
        const QStringList asideColumns = columns(QStringLiteral("class_aside_sent"));
        QSqlQuery aside(from);
        if (asideColumns.contains(QStringLiteral("file"))
            && aside.exec(QStringLiteral("SELECT %1 FROM class_aside_sent").arg(asideColumns.join(QLatin1Char(','))))) {
            while (aside.next()) {
                Row row;
                for (int i = 0; i < asideColumns.size(); ++i)
                    row.insert(asideColumns.at(i), aside.value(i));
                out.insert(QStringLiteral("class_aside_sent"), row);
            }
        }
        *error = out.error();
    }
    QSqlQuery end(into);
    if (error->isEmpty() && end.exec(QStringLiteral("COMMIT")))
        return carried;
    if (error->isEmpty())
        *error = end.lastError().text();
    end.finish();
    QSqlQuery(into).exec(QStringLiteral("ROLLBACK"));
    return std::nullopt;
}

} // namespace

std::optional<CarriedOver> carryOver(const QString &damaged, QSqlDatabase &into, QString *error)
{
    const QString name = QStringLiteral("strawmill-carry-") + newUuid();
    std::optional<CarriedOver> carried = CarriedOver{};
    {
        QSqlDatabase from = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        from.setDatabaseName(damaged);
        // Read only: the file set aside keeps every byte it had.
        from.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (from.open()) // otherwise nothing SQLite can read: nothing to carry
            carried = copyRows(from, into, error);
        from.close();
    }
    QSqlDatabase::removeDatabase(name);
    return carried;
}

} // namespace history

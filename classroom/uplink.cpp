/*
 * Sends a machine's waiting answers and games to the class server over a QPSQL connection with a
 * name unique to each Uplink. store() opens the connection on demand, and failed() closes it
 * whenever an error shows it is lost. Each store() is one transaction: connect, begin, insert
 * answers and then games in prepared multi-row statements of up to 100 rows, then commit. Every
 * failure goes through failed(), which sorts the error into an Outcome and a short reason, rolling
 * back while the connection still stands. Each round trip after the connect runs through
 * watched(), which arms the shared CallWatch on the connection's socket and records whether the
 * call was cut.
 */
#include "classroom/uplink.h"

#include "classroom/callwatch.h"
#include "classroom/textlimits.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QVariant>

#include <libpq-fe.h>

namespace classroom {

namespace {

// Rows in one INSERT: fewer round trips, well under the server's limit
// of 65535 parameters.
constexpr int RowsPerStatement = 100;

// The column order must match the bindValue order in insertAnswers(), and AnswerParameters must
// equal the column count, 16, since statement() makes one placeholder per parameter.
const char *const AnswerColumns = "id, class, pupil, game_id, answered, language, card_count, picture, right_name,"
                                  " chosen_name, way, correct, attempt, ms_shown, set_id, entry_id";
constexpr int AnswerParameters = 16;
// Must match the bindValue order in insertGames(); GameParameters counts these 13 columns.
const char *const GameColumns = "id, class, pupil, started, ended, language, card_count, shots, mistakes, score,"
                                " score_hundredths, finished, set_id";
constexpr int GameParameters = 13;

// The server refuses what its checks do not allow (see the schema): the
// text goes as it would pass them, or the whole batch would wait for ever.
QVariant text(const QString &value, int limit)
{
    return cleanText(value, limit);
}

// A value that cleans to nothing is sent as a typed null rather than an empty string, so text made
// only of dropped characters is stored as missing.
QVariant optionalText(const QString &value, int limit)
{
    const QString clean = cleanText(value, limit);
    return clean.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(clean);
}

// A name that cleans to nothing becomes "?", so the class and pupil columns get some text.
QVariant name(const QString &value)
{
    const QString clean = cleanText(value, NameLimit);
    return clean.isEmpty() ? QStringLiteral("?") : clean;
}

// Returns null when no libpq handle can be had, which watched() and connectionLost() both allow
// for.
PGconn *connectionOf(const QString &name)
{
    const QVariant handle = QSqlDatabase::database(name, false).driver()->handle();
    // Qt names the type after the struct behind libpq's typedef.
    if (!handle.isValid()
        || (qstrcmp(handle.typeName(), "PGconn*") != 0 && qstrcmp(handle.typeName(), "pg_conn*") != 0))
        return nullptr;
    // The QVariant holds the PGconn pointer itself, so its data is read as a pointer to that
    // pointer.
    return *static_cast<PGconn *const *>(handle.constData());
}

// The server's own words, without what Qt adds around them.
QString serverWords(const QSqlError &error)
{
    QString words = error.databaseText().trimmed();
    if (words.isEmpty())
        words = error.text().trimmed();
    // Only the first line is kept, and a leading ERROR: or FATAL: is stripped.
    words = words.section(QLatin1Char('\n'), 0, 0).trimmed();
    for (const char *prefix : {"ERROR:", "FATAL:"}) {
        if (words.startsWith(QLatin1String(prefix)))
            words = words.mid(qstrlen(prefix)).trimmed();
    }
    constexpr int Longest = 80;
    // A long message keeps 79 characters plus one closing character, so the result is never longer
    // than 80.
    if (words.size() > Longest)
        words = words.left(Longest - 1).trimmed() + QChar(0x2026);
    return words;
}

// The menu's few words for a refusal the server gave a code for.
QString plainReason(const QSqlError &error)
{
    const QString state = error.nativeErrorCode();
    // 53100 is tested before the wider 53 prefix, or a full disk would read as a shortage of
    // memory. Any code not matched here shows the server's own words.
    if (state == QLatin1String("53100"))
        return QStringLiteral("its disk is full");
    if (state.startsWith(QLatin1String("53")))
        return QStringLiteral("it is short of memory or connections");
    if (state == QLatin1String("55P03"))
        return QStringLiteral("a lock held elsewhere did not come free in time");
    if (state == QLatin1String("57014"))
        return QStringLiteral("a statement took too long");
    if (state == QLatin1String("42501"))
        return QStringLiteral("the login may not add answers");
    if (state == QLatin1String("42P01") || state == QLatin1String("3F000") || state == QLatin1String("42703"))
        return QStringLiteral("its class schema is missing or older than this program");
    if (state == QLatin1String("25006"))
        return QStringLiteral("it is read-only");
    return serverWords(error);
}

// Whether a failed connect was the server (or the TLS check) turning the
// login away, rather than no server answering at all.
bool loginTurnedAway(const QString &message)
{
    // Busy or starting servers are checked first. Their messages can also carry FATAL:, yet the
    // server simply cannot take the login now, so they count as unreached rather than refused.
    static const char *const busy[] = {"too many connections", "the database system is starting up",
                                       "the database system is shutting down", "the database system is in recovery",
                                       "remaining connection slots are reserved"};
    for (const char *words : busy) {
        if (message.contains(QLatin1String(words)))
            return false;
    }
    return message.contains(QLatin1String("FATAL:")) || message.contains(QLatin1String("certificate"))
        || message.contains(QLatin1String("SSL")) || message.contains(QLatin1String("password"))
        || message.contains(QLatin1String("pg_hba.conf"));
}

QVariant time(qint64 ms)
{
    // Milliseconds since the epoch are read as UTC, so the stored time does not depend on the
    // machine's time zone.
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

} // namespace

// A random connection name keeps each Uplink's QSqlDatabase entry apart from any other sender's.
Uplink::Uplink(QString connectOptions, std::shared_ptr<CallWatch> watch, std::chrono::milliseconds callTimeout)
    : m_options(std::move(connectOptions))
    , m_connection(QStringLiteral("strawmill-class-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
    , m_watch(std::move(watch))
    , m_callTimeout(callTimeout)
{
}

template<typename Call>
bool Uplink::watched(Call call)
{
    // The socket is looked up for every call, since a reconnect makes a new one.
    PGconn *connection = connectionOf(m_connection);
    m_watch->arm(connection ? PQsocket(connection) : -1, m_callTimeout);
    const bool done = call();
    // m_cut is kept for failed(). A call that returned true but was cut still counts as failed.
    m_cut = m_watch->disarm();
    return done && !m_cut;
}

bool Uplink::connectionLost() const
{
    PGconn *connection = connectionOf(m_connection);
    // A missing handle counts as a lost connection too.
    return !connection || PQstatus(connection) == CONNECTION_BAD;
}

Uplink::~Uplink()
{
    disconnect();
}

bool Uplink::isConnected() const
{
    return QSqlDatabase::contains(m_connection) && QSqlDatabase::database(m_connection, false).isOpen();
}

void Uplink::disconnect()
{
    // The prepared statements belong to the connection being closed, so they are dropped first.
    m_statements.clear();
    if (!QSqlDatabase::contains(m_connection))
        return;
    {
        // The handle is scoped so that no QSqlDatabase copy is left when removeDatabase() runs.
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
}

Uplink::Outcome Uplink::connect()
{
    // An open connection is reused; Stored here tells store() it may go on.
    if (isConnected())
        return Outcome::Stored;
    // Clears any half-made connection left under the same name by an earlier failure.
    disconnect();
    m_reason.clear();
    // Once the watch has been aborted, no new connect is started.
    if (m_watch->aborted()) {
        m_lastError = QStringLiteral("the program is closing");
        return Outcome::Unreached;
    }
    QSqlError error;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_connection);
        if (!db.isValid()) {
            m_lastError = QStringLiteral("Qt's PostgreSQL driver (QPSQL) is not installed");
            return Outcome::Unreached;
        }
        db.setConnectOptions(m_options);
        if (!db.open()) {
            m_lastError = db.lastError().text().trimmed();
            // Only a connect refused by the server's or the TLS check's words gives LoginRefused;
            // any other failed open is Unreached.
            if (loginTurnedAway(m_lastError)) {
                m_reason = serverWords(db.lastError());
                return Outcome::LoginRefused;
            }
            return Outcome::Unreached;
        }
        // The server gives up on a statement or a lock before the watch
        // cuts the connection, so that a slow server says why. (The
        // school's schema sets the same for the machines' logins.)
        QSqlQuery query(db);
        // A transaction of ours left behind by a connection that died is
        // ended by the server soon after, so that its rows, sent again,
        // do not wait on it.
        const qint64 call = m_callTimeout.count();
        // The server's limits follow the call timeout. With the default 20 s, statements stop at
        // 15 s, locks at 5 s and idle transactions at 30 s. Floors of 1000, 500 and 1000 ms hold
        // for very short timeouts.
        const QString limits = QStringLiteral("SET statement_timeout = %1; SET lock_timeout = %2;"
                                              " SET idle_in_transaction_session_timeout = %3")
                                   .arg(std::max<qint64>(1000, call * 3 / 4))
                                   .arg(std::max<qint64>(500, call / 4))
                                   .arg(std::max<qint64>(1000, call * 3 / 2));
        if (watched([&] { return query.exec(limits); }))
            return Outcome::Stored;
        // The error is copied out so that the query and database handles are gone before failed()
        // may remove the connection.
        error = query.lastError();
    }
    return failed(error);
}

QSqlError Uplink::databaseError() const
{
    return QSqlDatabase::database(m_connection, false).lastError();
}

Uplink::Outcome Uplink::failed(const QSqlError &error)
{
    m_lastError = error.text().trimmed();
    m_reason.clear();
    const QString state = error.nativeErrorCode();
    // A cut call gets a message of its own and counts as unreached. The timeout shows in seconds,
    // so 20000 ms reads as 20.
    if (m_cut) {
        m_lastError = m_watch->aborted()
            ? QStringLiteral("the program is closing")
            : QStringLiteral("no answer from the server for %1 seconds; the connection was dropped")
                  .arg(m_callTimeout.count() / 1000.0);
        disconnect();
        return Outcome::Unreached;
    }
    // A handle libpq marks bad, or a code starting 08 or 57P, is treated as a lost connection: it
    // is closed, so the next store() connects afresh.
    if (!isConnected() || connectionLost() || state.startsWith(QLatin1String("08"))
        || state.startsWith(QLatin1String("57P"))) {
        disconnect();
        return Outcome::Unreached;
    }
    // A rollback the watch cut means the connection is lost too. A rollback that fails in any
    // other way still lets the refusal be reported.
    if (!watched([this] { return QSqlDatabase::database(m_connection, false).rollback(); }) && m_cut) {
        disconnect();
        return Outcome::Unreached;
    }
    m_reason = plainReason(error);
    // These two codes give TryAgain, so the same rows go again rather than being shown as refused.
    if (state == QLatin1String("40001") || state == QLatin1String("40P01"))
        return Outcome::TryAgain;
    return Outcome::Refused;
}

QSqlQuery *Uplink::statement(const char *table, int rows)
{
    // Statements are cached by table and row count, such as "answers/100" and "answers/37". A long
    // batch reuses one prepared statement, and only its shorter last slice needs another.
    const QString key = QStringLiteral("%1/%2").arg(QLatin1String(table)).arg(rows);
    if (auto found = m_statements.constFind(key); found != m_statements.cend())
        return found->get();
    // Any table name other than "answers" gets the games columns.
    const bool answers = qstrcmp(table, "answers") == 0;
    const int parameters = answers ? AnswerParameters : GameParameters;
    QString row = QStringLiteral("(?");
    for (int i = 1; i < parameters; ++i)
        row += QStringLiteral(", ?");
    row += QLatin1Char(')');
    // One placeholder group per row: 2 game rows make two groups of 13, so 26 parameters.
    QStringList values(rows, row);
    auto query = std::make_shared<QSqlQuery>(QSqlDatabase::database(m_connection, false));
    // The id is the only unique key: a conflict means the row is there
    // already. (Naming it, ON CONFLICT (id), would need the right to read
    // rows, which machines do not have.)
    const QString sql = QStringLiteral("INSERT INTO strawmill.%1 (%2) VALUES %3 ON CONFLICT DO NOTHING")
                            .arg(QLatin1String(table), QLatin1String(answers ? AnswerColumns : GameColumns),
                                 values.join(QStringLiteral(", ")));
    // A failed prepare is not cached; its error waits in m_statementError for the caller to pass
    // to failed().
    if (!watched([&] { return query->prepare(sql); })) {
        m_statementError = query->lastError();
        return nullptr;
    }
    m_statements.insert(key, query);
    return query.get();
}

Uplink::Outcome Uplink::insertAnswers(const QString &className, const QList<OutgoingAnswer> &answers)
{
    for (qsizetype start = 0; start < answers.size(); start += RowsPerStatement) {
        // Slices of at most 100 rows: 250 answers go as 100, 100 and 50, each bound from index 0
        // in column order.
        const int rows = static_cast<int>(std::min<qsizetype>(RowsPerStatement, answers.size() - start));
        QSqlQuery *query = statement("answers", rows);
        if (!query)
            return failed(m_statementError);
        int at = 0;
        for (qsizetype i = start; i < start + rows; ++i) {
            const OutgoingAnswer &a = answers.at(i);
            query->bindValue(at++, a.id);
            query->bindValue(at++, name(className));
            query->bindValue(at++, name(a.pupil));
            // An empty game id is sent as a typed null, not as an empty string.
            query->bindValue(at++, a.gameId.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(a.gameId));
            query->bindValue(at++, time(a.answered));
            query->bindValue(at++, text(a.language, ShortLimit));
            query->bindValue(at++, a.cardCount);
            query->bindValue(at++, a.picture);
            query->bindValue(at++, text(a.rightName, NameLimit));
            query->bindValue(at++, text(a.chosenName, NameLimit));
            query->bindValue(at++, text(a.way, ShortLimit));
            query->bindValue(at++, a.correct);
            query->bindValue(at++, a.attempt);
            query->bindValue(at++, a.msShown);
            query->bindValue(at++, optionalText(a.setId, IdLimit));
            query->bindValue(at++, optionalText(a.entryId, IdLimit));
        }
        // The lambda captures the pointer by value; m_statements keeps ownership of the statement.
        if (!watched([query] { return query->exec(); }))
            return failed(query->lastError());
    }
    return Outcome::Stored;
}

Uplink::Outcome Uplink::insertGames(const QString &className, const QList<OutgoingGame> &games)
{
    for (qsizetype start = 0; start < games.size(); start += RowsPerStatement) {
        const int rows = static_cast<int>(std::min<qsizetype>(RowsPerStatement, games.size() - start));
        QSqlQuery *query = statement("games", rows);
        if (!query)
            return failed(m_statementError);
        int at = 0;
        for (qsizetype i = start; i < start + rows; ++i) {
            const OutgoingGame &g = games.at(i);
            query->bindValue(at++, g.id);
            query->bindValue(at++, name(className));
            query->bindValue(at++, name(g.pupil));
            query->bindValue(at++, time(g.started));
            // A game with no end sends null for both its end time and its finished flag, whatever
            // `finished` holds.
            query->bindValue(at++, g.ended ? time(*g.ended) : QVariant(QMetaType::fromType<QDateTime>()));
            query->bindValue(at++, text(g.language, ShortLimit));
            query->bindValue(at++, g.cardCount);
            query->bindValue(at++, g.shots);
            query->bindValue(at++, g.mistakes);
            query->bindValue(at++, optionalText(g.score, ShortLimit));
            query->bindValue(at++, g.scoreHundredths ? QVariant(*g.scoreHundredths) : QVariant(QMetaType::fromType<qint64>()));
            query->bindValue(at++, g.ended ? QVariant(g.finished) : QVariant(QMetaType::fromType<bool>()));
            query->bindValue(at++, optionalText(g.setId, IdLimit));
        }
        if (!watched([query] { return query->exec(); }))
            return failed(query->lastError());
    }
    return Outcome::Stored;
}

Uplink::Outcome Uplink::store(const QString &className, const QList<OutgoingAnswer> &answers,
                              const QList<OutgoingGame> &games)
{
    // Any connect outcome other than Stored ends the call at once, with nothing sent.
    if (const Outcome connected = connect(); connected != Outcome::Stored)
        return connected;
    // All inserts share this transaction, so the server keeps either every row or none of them.
    if (!watched([this] { return QSqlDatabase::database(m_connection, false).transaction(); }))
        return failed(databaseError());
    // A failed insert has already gone through failed(), so its outcome is returned as it is.
    if (const Outcome inserted = insertAnswers(className, answers); inserted != Outcome::Stored)
        return inserted;
    if (const Outcome inserted = insertGames(className, games); inserted != Outcome::Stored)
        return inserted;
    // Only a confirmed commit counts: anything else and the rows stay
    // unsent here, to go again (and be stored once) later.
    if (!watched([this] { return QSqlDatabase::database(m_connection, false).commit(); }))
        return failed(databaseError());
    return Outcome::Stored;
}

} // namespace classroom

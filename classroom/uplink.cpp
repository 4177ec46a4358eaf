#include "classroom/uplink.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QVariant>

namespace classroom {

namespace {

// Rows in one INSERT: fewer round trips, well under the server's limit
// of 65535 parameters.
constexpr int RowsPerStatement = 100;

const char *const AnswerColumns = "id, class, pupil, game_id, answered, language, card_count, picture, right_name,"
                                  " chosen_name, way, correct, attempt, ms_shown, set_id, entry_id";
constexpr int AnswerParameters = 16;
const char *const GameColumns = "id, class, pupil, started, ended, language, card_count, shots, mistakes, score,"
                                " score_hundredths, finished, set_id";
constexpr int GameParameters = 13;

// PostgreSQL's text cannot hold a NUL character, and one would cut the
// statement short.
QVariant text(QString value)
{
    value.replace(QChar(0), QChar::ReplacementCharacter);
    return value;
}

QVariant optionalText(const QString &value)
{
    return value.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : text(value);
}

QVariant time(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

} // namespace

Uplink::Uplink(QString connectOptions)
    : m_options(std::move(connectOptions))
    , m_connection(QStringLiteral("strawmill-class-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
{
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
    m_statements.clear();
    if (!QSqlDatabase::contains(m_connection))
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
}

Uplink::Outcome Uplink::connect()
{
    if (isConnected())
        return Outcome::Stored;
    disconnect();
    QSqlError error;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_connection);
        if (!db.isValid()) {
            m_lastError = QStringLiteral("Qt's PostgreSQL driver (QPSQL) is not installed");
            return Outcome::Unreached;
        }
        db.setConnectOptions(m_options);
        if (!db.open()) {
            m_lastError = db.lastError().text();
            return Outcome::Unreached;
        }
        // A lock held elsewhere must not hold the sender for ever.
        QSqlQuery query(db);
        if (query.exec(QStringLiteral("SET statement_timeout = '60s'")))
            return Outcome::Stored;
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
    m_lastError = error.text();
    const QString state = error.nativeErrorCode();
    if (!isConnected() || state.startsWith(QLatin1String("08")) || state.startsWith(QLatin1String("57P"))) {
        disconnect();
        return Outcome::Unreached;
    }
    QSqlDatabase::database(m_connection, false).rollback();
    if (state == QLatin1String("40001") || state == QLatin1String("40P01"))
        return Outcome::TryAgain;
    return Outcome::Refused;
}

QSqlQuery *Uplink::statement(const char *table, int rows)
{
    const QString key = QStringLiteral("%1/%2").arg(QLatin1String(table)).arg(rows);
    if (auto found = m_statements.constFind(key); found != m_statements.cend())
        return found->get();
    const bool answers = qstrcmp(table, "answers") == 0;
    const int parameters = answers ? AnswerParameters : GameParameters;
    QString row = QStringLiteral("(?");
    for (int i = 1; i < parameters; ++i)
        row += QStringLiteral(", ?");
    row += QLatin1Char(')');
    QStringList values(rows, row);
    auto query = std::make_shared<QSqlQuery>(QSqlDatabase::database(m_connection, false));
    // The id is the only unique key: a conflict means the row is there
    // already. (Naming it, ON CONFLICT (id), would need the right to read
    // rows, which machines do not have.)
    const QString sql = QStringLiteral("INSERT INTO strawmill.%1 (%2) VALUES %3 ON CONFLICT DO NOTHING")
                            .arg(QLatin1String(table), QLatin1String(answers ? AnswerColumns : GameColumns),
                                 values.join(QStringLiteral(", ")));
    if (!query->prepare(sql)) {
        m_lastError = query->lastError().text();
        return nullptr;
    }
    m_statements.insert(key, query);
    return query.get();
}

Uplink::Outcome Uplink::insertAnswers(const QString &className, const QList<OutgoingAnswer> &answers)
{
    for (qsizetype start = 0; start < answers.size(); start += RowsPerStatement) {
        const int rows = static_cast<int>(std::min<qsizetype>(RowsPerStatement, answers.size() - start));
        QSqlQuery *query = statement("answers", rows);
        if (!query)
            return failed(databaseError());
        int at = 0;
        for (qsizetype i = start; i < start + rows; ++i) {
            const OutgoingAnswer &a = answers.at(i);
            query->bindValue(at++, a.id);
            query->bindValue(at++, text(className));
            query->bindValue(at++, text(a.pupil));
            query->bindValue(at++, a.gameId.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(a.gameId));
            query->bindValue(at++, time(a.answered));
            query->bindValue(at++, text(a.language));
            query->bindValue(at++, a.cardCount);
            query->bindValue(at++, a.picture);
            query->bindValue(at++, text(a.rightName));
            query->bindValue(at++, text(a.chosenName));
            query->bindValue(at++, text(a.way));
            query->bindValue(at++, a.correct);
            query->bindValue(at++, a.attempt);
            query->bindValue(at++, a.msShown);
            query->bindValue(at++, optionalText(a.setId));
            query->bindValue(at++, optionalText(a.entryId));
        }
        if (!query->exec())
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
            return failed(databaseError());
        int at = 0;
        for (qsizetype i = start; i < start + rows; ++i) {
            const OutgoingGame &g = games.at(i);
            query->bindValue(at++, g.id);
            query->bindValue(at++, text(className));
            query->bindValue(at++, text(g.pupil));
            query->bindValue(at++, time(g.started));
            query->bindValue(at++, g.ended ? time(*g.ended) : QVariant(QMetaType::fromType<QDateTime>()));
            query->bindValue(at++, text(g.language));
            query->bindValue(at++, g.cardCount);
            query->bindValue(at++, g.shots);
            query->bindValue(at++, g.mistakes);
            query->bindValue(at++, optionalText(g.score));
            query->bindValue(at++, g.scoreHundredths ? QVariant(*g.scoreHundredths) : QVariant(QMetaType::fromType<qint64>()));
            query->bindValue(at++, g.ended ? QVariant(g.finished) : QVariant(QMetaType::fromType<bool>()));
            query->bindValue(at++, optionalText(g.setId));
        }
        if (!query->exec())
            return failed(query->lastError());
    }
    return Outcome::Stored;
}

Uplink::Outcome Uplink::store(const QString &className, const QList<OutgoingAnswer> &answers,
                              const QList<OutgoingGame> &games)
{
    if (const Outcome connected = connect(); connected != Outcome::Stored)
        return connected;
    if (!QSqlDatabase::database(m_connection, false).transaction())
        return failed(databaseError());
    if (const Outcome inserted = insertAnswers(className, answers); inserted != Outcome::Stored)
        return inserted;
    if (const Outcome inserted = insertGames(className, games); inserted != Outcome::Stored)
        return inserted;
    // Only a confirmed commit counts: anything else and the rows stay
    // unsent here, to go again (and be stored once) later.
    if (!QSqlDatabase::database(m_connection, false).commit())
        return failed(databaseError());
    return Outcome::Stored;
}

} // namespace classroom

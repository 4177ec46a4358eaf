#pragma once

#include "classroom/outbox.h"

#include <QHash>
#include <QList>
#include <QString>

#include <memory>

class QSqlError;
class QSqlQuery;

namespace classroom {

// The class server as one machine's sender sees it: a QPSQL connection of
// its own, made and used on one thread (libpq's connect blocks, so never
// the window's). Rows go with INSERT ... ON CONFLICT DO NOTHING, the id
// being the only unique key, so a row sent twice is stored once.
class Uplink {
public:
    enum class Outcome {
        Stored,    // committed: the rows are on the server
        Unreached, // no connection, or it was lost
        Refused,   // the server answered, but with an error
        TryAgain,  // a deadlock or serialization failure: nothing wrong with the rows
    };

    explicit Uplink(QString connectOptions);
    ~Uplink();
    Uplink(const Uplink &) = delete;
    Uplink &operator=(const Uplink &) = delete;

    // Connects unless connected; waits at most the connect timeout.
    Outcome connect();
    bool isConnected() const;
    void disconnect();
    QString lastError() const { return m_lastError; }

    // Every row in one transaction, under the given class.
    Outcome store(const QString &className, const QList<OutgoingAnswer> &answers, const QList<OutgoingGame> &games);

private:
    // Closes a connection that was lost, so that the next try makes a new one.
    Outcome failed(const QSqlError &error);
    // No handle on the connection outlives this call, so failed() may close it.
    QSqlError databaseError() const;
    QSqlQuery *statement(const char *table, int rows);
    Outcome insertAnswers(const QString &className, const QList<OutgoingAnswer> &answers);
    Outcome insertGames(const QString &className, const QList<OutgoingGame> &games);

    QString m_options;
    QString m_connection;
    QString m_lastError;
    QHash<QString, std::shared_ptr<QSqlQuery>> m_statements;
};

} // namespace classroom

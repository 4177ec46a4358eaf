#pragma once

#include "classroom/outbox.h"

#include <QHash>
#include <QSqlError>
#include <QList>
#include <QString>

#include <chrono>
#include <memory>

class QSqlQuery;

namespace classroom {

class CallWatch;

// The class server as one machine's sender sees it: a QPSQL connection of
// its own, made and used on one thread (libpq's connect blocks, so never
// the window's). Rows go with INSERT ... ON CONFLICT DO NOTHING, the id
// being the only unique key, so a row sent twice is stored once.
class Uplink {
public:
    enum class Outcome {
        Stored,    // committed: the rows are on the server
        Unreached,    // no connection, or it was lost, or it went silent
        LoginRefused, // the server (or the TLS check) turned the login away
        Refused,      // the server answered, but with an error
        TryAgain,     // a deadlock or serialization failure: nothing wrong with the rows
    };

    // Every call to the server after the connect is cut off by `watch` once
    // it has taken `callTimeout`; the connect itself is bounded by libpq's
    // connect_timeout.
    Uplink(QString connectOptions, std::shared_ptr<CallWatch> watch,
           std::chrono::milliseconds callTimeout = std::chrono::seconds(20));
    ~Uplink();
    Uplink(const Uplink &) = delete;
    Uplink &operator=(const Uplink &) = delete;

    // Connects unless connected; waits at most the connect timeout.
    Outcome connect();
    bool isConnected() const;
    void disconnect();
    QString lastError() const { return m_lastError; }
    // Why the server refused, in a few words for the Player menu.
    QString reason() const { return m_reason; }

    // Every row in one transaction, under the given class.
    Outcome store(const QString &className, const QList<OutgoingAnswer> &answers, const QList<OutgoingGame> &games);

private:
    // Closes a connection that was lost, so that the next try makes a new one.
    Outcome failed(const QSqlError &error);
    // No handle on the connection outlives this call, so failed() may close it.
    QSqlError databaseError() const;
    // Runs one round trip to the server under the watch.
    template<typename Call>
    bool watched(Call call);
    bool connectionLost() const;
    QSqlQuery *statement(const char *table, int rows);
    Outcome insertAnswers(const QString &className, const QList<OutgoingAnswer> &answers);
    Outcome insertGames(const QString &className, const QList<OutgoingGame> &games);

    QString m_options;
    QString m_connection;
    QString m_lastError;
    QString m_reason;
    QSqlError m_statementError; // why the last statement could not be prepared
    std::shared_ptr<CallWatch> m_watch;
    std::chrono::milliseconds m_callTimeout;
    bool m_cut = false; // the watch cut the last call
    QHash<QString, std::shared_ptr<QSqlQuery>> m_statements;
};

} // namespace classroom

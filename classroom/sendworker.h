#pragma once

#include "classroom/outbox.h"
#include "classroom/sender.h"
#include "classroom/uplink.h"

#include <QDateTime>
#include <QObject>

#include <memory>

class QTimer;

namespace classroom {

// The sender's thread: owns the SQLite and PostgreSQL connections, which
// belong to the thread that made them.
// Counts the rows waiting, on a thread of its own: the sender's thread may
// be inside a call to the server just when the menu wants to know.
class WaitCounter : public QObject {
    Q_OBJECT
public:
    explicit WaitCounter(QString historyPath);
    ~WaitCounter() override;
    void count();
    void finish();

Q_SIGNALS:
    void counted(qint64 answers, qint64 games);

private:
    QString m_path;
    std::unique_ptr<Outbox> m_outbox;
};

class SendWorker : public QObject {
    Q_OBJECT
public:
    SendWorker(SenderOptions options, std::shared_ptr<CallWatch> watch);
    ~SendWorker() override;

    void begin();
    void sendNow();
    void recount();
    // Closes both connections on this thread and ends its event loop.
    void finish();

Q_SIGNALS:
    void stateChanged(const classroom::ClassState &state);

private:
    enum class Result { Done, Failed, Stopped };
    void pass();
    bool openOutbox();
    // Every unsent row of the outbox, in batches, each marked once the
    // server has committed it.
    Result sendAll(Outbox &outbox);
    Uplink::Outcome store(const QList<OutgoingAnswer> &answers, const QList<OutgoingGame> &games);
    void sendAside();
    void publish(ClassState state);
    void countWaiting(ClassState::Kind kind);
    void failedAt(ClassState::Kind kind);
    // Nothing to send: "up to date" once the server has said so.
    bool confirmReached();
    void reached();
    void schedule(std::chrono::milliseconds after);
    static bool stopping();

    SenderOptions m_options;
    std::shared_ptr<CallWatch> m_watch;
    QTimer *m_timer = nullptr;
    std::unique_ptr<Outbox> m_outbox;
    std::unique_ptr<Uplink> m_uplink;
    std::chrono::milliseconds m_retry{0};
    bool m_inPause = false;   // after a failure: recount() must not try the server
    bool m_asideDone = false; // set-aside histories looked at once per start
    QDateTime m_lastUse;      // when the connection last carried rows
    QDateTime m_lastReached;  // when the server last answered; invalid: not since the start
    bool m_confirmed = false; // the server answered since the last failure
    ClassState::Kind m_failure = ClassState::Kind::Unreached; // why the last sendAll() failed
    bool m_cut = false;       // the last sendAll() met a damaged page
    ClassState m_state;
};

} // namespace classroom

#pragma once

#include "classroom/state.h"

#include <QObject>
#include <QString>
class QThread;

#include <chrono>

namespace classroom {

class SendWorker;

struct SenderOptions {
    QString historyPath;
    QString className;
    QString connectOptions; // see connectOptions()
    int batchRows = 500;    // rows per transaction on the server
    std::chrono::milliseconds poll{5000};          // how often new rows are looked for
    std::chrono::milliseconds firstRetry{5000};    // the pause after the first failure, doubled after each
    std::chrono::milliseconds longestRetry{300000}; // never longer than this
    std::chrono::milliseconds idleClose{120000};   // a connection with nothing to send is closed after this
};

// Sends the local history's unsent answers and games to the class server on
// a thread of its own, and tells how far it got. Nothing here waits on the
// network or the disk on the caller's thread.
class Sender : public QObject {
    Q_OBJECT
public:
    explicit Sender(SenderOptions options, QObject *parent = nullptr);
    // Stops the thread: at once between batches, or once a connect under
    // way has given up (its timeout).
    ~Sender() override;

    void start();
    const ClassState &state() const { return m_state; }
    // Looks for rows now and tries the server at once, ending any pause.
    void sendNow();
    // Counts what waits, without trying the server before the pause is over.
    void recount();

Q_SIGNALS:
    void stateChanged(const classroom::ClassState &state);

private:
    QThread *m_thread; // left running at the end when libpq will not let go: see ~Sender()
    SendWorker *m_worker;
    ClassState m_state;
};

} // namespace classroom

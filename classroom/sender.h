#pragma once

#include "classroom/state.h"

#include <QObject>
#include <QString>
class QThread;

#include <chrono>
#include <memory>

namespace classroom {

class CallWatch;
class SendWorker;
class WaitCounter;

struct SenderOptions {
    QString historyPath;
    QString className;
    QString connectOptions; // see connectOptions()
    int batchRows = 500;    // rows per transaction on the server
    std::chrono::milliseconds poll{5000};          // how often new rows are looked for
    std::chrono::milliseconds firstRetry{5000};    // the pause after the first failure, doubled after each
    std::chrono::milliseconds longestRetry{300000}; // never longer than this
    std::chrono::milliseconds idleClose{120000};   // a connection with nothing to send is closed after this
    // A call to the server still unanswered after this is cut off and the
    // connection dropped: a link that went silent holds nothing for long.
    std::chrono::milliseconds callTimeout{20000};
};

// Sends the local history's unsent answers and games to the class server on
// a thread of its own, and tells how far it got. Nothing here waits on the
// network or the disk on the caller's thread.
class Sender : public QObject {
    Q_OBJECT
public:
    explicit Sender(SenderOptions options, QObject *parent = nullptr);
    // Stops the thread, waiting a second at most: a call to the server
    // under way is cut off. A connect under way cannot be; its thread is
    // then left to the end of the program.
    ~Sender() override;

    void start();
    const ClassState &state() const { return m_state; }
    // Looks for rows now and tries the server at once, ending any pause.
    void sendNow();
    // Counts what waits, without trying the server before the pause is
    // over. The count comes from a thread of its own, so it is true even
    // while the sender waits on the server.
    void recount();

Q_SIGNALS:
    void stateChanged(const classroom::ClassState &state);

private:
    void update(ClassState state);

    std::shared_ptr<CallWatch> m_watch;
    QThread *m_thread; // left running at the end when libpq will not let go: see ~Sender()
    SendWorker *m_worker;
    QThread *m_countThread;
    WaitCounter *m_counter;
    ClassState m_state;
};

} // namespace classroom

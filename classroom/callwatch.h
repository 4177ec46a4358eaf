#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace classroom {

// Bounds a blocking libpq call from outside it. libpq has no client-side
// timeout for a query: a server (or a link) that takes the bytes and never
// answers holds the call for as long as the operating system keeps the
// connection, which over a silent TCP path can be a quarter of an hour. The
// watch shuts the connection's socket down once the deadline passes, or at
// once on abort(); libpq then sees the connection end and the call returns.
class CallWatch {
public:
    CallWatch();
    ~CallWatch();
    CallWatch(const CallWatch &) = delete;
    CallWatch &operator=(const CallWatch &) = delete;

    // A call on `socket` begins; it may take until `timeout` from now.
    void arm(int socket, std::chrono::milliseconds timeout);
    // The call returned. True when the watch cut it.
    bool disarm();
    // From any thread: cuts the call under way and every later one, for
    // good. The owner is going.
    void abort();
    bool aborted() const;

private:
    void run();

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    int m_socket = -1;
    bool m_armed = false;
    bool m_cut = false;
    bool m_aborted = false;
    bool m_quit = false;
    std::chrono::steady_clock::time_point m_deadline;
    std::thread m_thread;
};

} // namespace classroom

/*
 * Runs a watcher thread that shuts down an armed socket once its deadline passes. arm, disarm and
 * abort change state shared under one mutex and wake the thread. run sleeps while unarmed or
 * already cut, otherwise until the deadline. m_cut tells disarm whether the current call was cut.
 */
#include "classroom/callwatch.h"

#include <sys/socket.h>

namespace classroom {

// m_thread is the last member, so every field that run reads is set before the thread starts.
CallWatch::CallWatch()
    : m_thread([this] { run(); })
{
}

CallWatch::~CallWatch()
{
    {
        const std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void CallWatch::arm(int socket, std::chrono::milliseconds timeout)
{
    {
        const std::lock_guard lock(m_mutex);
        m_socket = socket;
        m_armed = true;
        m_cut = false;
        m_deadline = std::chrono::steady_clock::now() + timeout;
        // Arming after abort() cuts the new call at once.
        if (m_aborted && m_socket >= 0) {
            ::shutdown(m_socket, SHUT_RDWR);
            m_cut = true;
        }
    }
    m_wake.notify_all();
}

bool CallWatch::disarm()
{
    const std::lock_guard lock(m_mutex);
    m_armed = false;
    m_socket = -1;
    return m_cut;
}

void CallWatch::abort()
{
    {
        const std::lock_guard lock(m_mutex);
        m_aborted = true;
        // The socket stays open (libpq owns it) until disarm(): shutting it
        // down here cannot hit a descriptor that was reused meanwhile.
        if (m_armed && m_socket >= 0) {
            ::shutdown(m_socket, SHUT_RDWR);
            m_cut = true;
        }
    }
    m_wake.notify_all();
}

bool CallWatch::aborted() const
{
    const std::lock_guard lock(m_mutex);
    return m_aborted;
}

void CallWatch::run()
{
    std::unique_lock lock(m_mutex);
    while (!m_quit) {
        if (!m_armed || m_cut) {
            m_wake.wait(lock);
            continue;
        }
        // After a timeout everything is checked again, because arm may have moved the deadline or
        // disarm ended the call meanwhile. A spurious or early wake just loops back and waits on
        // the current deadline.
        if (m_wake.wait_until(lock, m_deadline) == std::cv_status::timeout && m_armed && !m_cut
            && std::chrono::steady_clock::now() >= m_deadline) {
            if (m_socket >= 0)
                ::shutdown(m_socket, SHUT_RDWR);
            m_cut = true;
        }
    }
}

} // namespace classroom

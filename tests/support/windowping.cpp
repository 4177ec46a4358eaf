/*
 * Measures how long an X window takes to answer _NET_WM_PING. The constructor starts a thread that
 * opens its own X connection, watches the root window and, while m_stop is false, sends the window
 * a ping, waits for its answer and pauses 20 ms before the next. The loop's results live in
 * atomics, so longestWaitMs and the accessors can read them from another thread. The constructor
 * returns once the thread has connected or given up; the destructor sets m_stop and joins.
 */
#include "support/windowping.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <poll.h>

namespace testing {

namespace {

// Pause after each answer before the next question, so a window answering at once is asked at most
// about fifty times a second.
constexpr int EveryMs = 20;

// steady_clock, so waits do not jump when the wall clock is set.
long long nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Blocks for the server's reply; a failed request gives XCB_ATOM_NONE, and the unique_ptr frees
// the reply.
xcb_atom_t atom(xcb_connection_t *connection, const char *name)
{
    const auto cookie = xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name);
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&free)> reply(xcb_intern_atom_reply(connection, cookie, nullptr),
                                                                    &free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

} // namespace

// Waits until run has connected and looked up its atoms, or has given up by setting m_stop, so
// started() is settled on return.
WindowPing::WindowPing(std::uint32_t window)
    : m_window(window)
{
    m_thread = std::thread([this] { run(); });
    while (!m_started && m_thread.joinable() && !m_stop)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

WindowPing::~WindowPing()
{
    m_stop = true;
    m_thread.join();
}

// Counts a question still waiting: if the longest answered wait was 30 ms but the current question
// was asked 500 ms ago, it gives 500.
int WindowPing::longestWaitMs() const
{
    long long longest = m_longestNs;
    const long long asked = m_askedAtNs;
    if (asked != 0)
        longest = std::max(longest, nowNs() - asked);
    return int(longest / 1000000);
}

void WindowPing::run()
{
    // A null display name takes DISPLAY from the environment.
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        m_stop = true;
        return;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    // The window answers to the root window, as to a window manager.
    const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &mask);
    const xcb_atom_t protocols = atom(connection, "WM_PROTOCOLS");
    const xcb_atom_t ping = atom(connection, "_NET_WM_PING");
    m_started = true;

    // serial grows with each question, so a late answer to an earlier one is never taken for the
    // current one.
    uint32_t serial = 0;
    while (!m_stop) {
        ++serial;
        xcb_client_message_event_t question{};
        question.response_type = XCB_CLIENT_MESSAGE;
        question.format = 32;
        question.window = m_window;
        question.type = protocols;
        question.data.data32[0] = ping;
        question.data.data32[1] = serial; // a timestamp, as far as the window knows
        question.data.data32[2] = m_window;
        m_askedAtNs = nowNs();
        // Sent with no event mask, so it goes to the window's own client; the flush puts it on the
        // wire before the wait begins.
        xcb_send_event(connection, 0, m_window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&question));
        xcb_flush(connection);
        bool answered = false;
        while (!answered && !m_stop) {
            pollfd fd{xcb_get_file_descriptor(connection), POLLIN, 0};
            ::poll(&fd, 1, 10);
            while (xcb_generic_event_t *event = xcb_poll_for_event(connection)) {
                // The top bit marks an event sent by another client, as the window's answer is, so
                // it is masked off.
                if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                    const auto *answer = reinterpret_cast<xcb_client_message_event_t *>(event);
                    // The window answers by sending the message back to the root window, which
                    // this connection watches.
                    if (answer->window == root && answer->data.data32[0] == ping && answer->data.data32[1] == serial)
                        answered = true;
                }
                free(event);
            }
            if (xcb_connection_has_error(connection))
                m_stop = true;
        }
        if (answered) {
            m_longestNs = std::max<long long>(m_longestNs, nowNs() - m_askedAtNs);
            m_askedAtNs = 0;
            ++m_answers;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(EveryMs));
    }
    // Cleared so longestWaitMs stops counting a question that will now never be answered.
    m_askedAtNs = 0;
    xcb_disconnect(connection);
}

} // namespace testing

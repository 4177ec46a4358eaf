#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

namespace testing {

// Asks a window over and over, through the X server, whether it is still
// there, as a window manager does before it offers to end a program that
// hangs (_NET_WM_PING): from a thread and an X connection of its own, so
// that only the window's own thread can keep the answer waiting. Keeps the
// longest wait for an answer, counting one still waited for.
class WindowPing {
public:
    explicit WindowPing(std::uint32_t window);
    ~WindowPing();
    WindowPing(const WindowPing &) = delete;
    WindowPing &operator=(const WindowPing &) = delete;

    bool started() const { return m_started; }
    int answers() const { return m_answers; }
    int longestWaitMs() const;

private:
    void run();

    std::uint32_t m_window;
    std::atomic<bool> m_started{false};
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_answers{0};
    std::atomic<long long> m_longestNs{0};
    std::atomic<long long> m_askedAtNs{0}; // 0 while no question waits
    std::thread m_thread;
};

} // namespace testing

#pragma once

#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QTimer>

#include <algorithm>

namespace testing {

// Whether the window answers input at once: a timer of the thread's own
// event loop, every 10 ms, and the longest time between two of its ticks.
// Time the thread only waited for a processor (other programs on a busy
// machine: schedstat's run-queue wait) or the whole machine stood still
// (a virtual machine's processor taken by its host: /proc/stat's steal) is
// not the window's doing and is not counted; a thread blocked on a file,
// a lock or a socket is.
class Heartbeat {
public:
    Heartbeat()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
    }

    void start()
    {
        m_clock.start();
        m_last = 0;
        m_waited = waitedMs();
        m_stolen = stolenMs();
        m_longest = 0;
        m_timer.start(10);
    }
    void stop() { m_timer.stop(); }
    qint64 longestMs() const { return m_longest; }

private:
    void tick()
    {
        const qint64 now = m_clock.elapsed();
        const qint64 waited = waitedMs();
        const QList<qint64> stolen = stolenMs();
        qint64 mostStolen = 0;
        for (qsizetype i = 0; i < std::min(stolen.size(), m_stolen.size()); ++i)
            mostStolen = std::max(mostStolen, stolen.at(i) - m_stolen.at(i));
        m_longest = std::max(m_longest, now - m_last - (waited - m_waited) - mostStolen);
        m_last = now;
        m_waited = waited;
        m_stolen = stolen;
    }

    // This thread's time spent waiting for a processor, in ms.
    static qint64 waitedMs()
    {
        QFile stat(QStringLiteral("/proc/thread-self/schedstat"));
        if (!stat.open(QIODevice::ReadOnly))
            return 0;
        const QList<QByteArray> fields = stat.readAll().split(' ');
        return fields.size() >= 2 ? fields.at(1).toLongLong() / 1000000 : 0;
    }

    // Each processor's stolen time, in ms (USER_HZ is 100).
    static QList<qint64> stolenMs()
    {
        QList<qint64> stolen;
        QFile stat(QStringLiteral("/proc/stat"));
        if (!stat.open(QIODevice::ReadOnly))
            return stolen;
        for (const QByteArray &line : stat.readAll().split('\n')) {
            if (line.size() < 4 || !line.startsWith("cpu") || line.at(3) < '0' || line.at(3) > '9')
                continue;
            const QList<QByteArray> fields = line.simplified().split(' ');
            stolen.append(fields.size() > 8 ? fields.at(8).toLongLong() * 10 : 0);
        }
        return stolen;
    }

    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_waited = 0;
    QList<qint64> m_stolen;
    qint64 m_longest = 0;
};

} // namespace testing

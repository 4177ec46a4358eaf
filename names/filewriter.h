#pragma once
// Files replaced on a thread of their own, one after another in the order
// asked: a slow disk or a network home, whose flush can take seconds, never
// holds the window. Each write's outcome comes back on the thread that made
// the writer, through its event loop.

#include <QByteArray>
#include <QObject>
#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace names {

class FileWriter {
public:
    FileWriter();
    // Waits for every write asked for: none is cut off or lost. Outcomes
    // not delivered yet are dropped.
    ~FileWriter();
    FileWriter(const FileWriter &) = delete;
    FileWriter &operator=(const FileWriter &) = delete;

    // As replaceFile(path, bytes), later; done gets its failure, or an empty
    // string, on this writer's thread.
    void replace(const QString &path, const QByteArray &bytes, std::function<void(const QString &failure)> done);
    // Every write asked for so far is on the disk.
    bool idle() const;

private:
    struct Job {
        QString path;
        QByteArray bytes;
        std::function<void(const QString &)> done;
    };
    void run();

    QObject m_receiver; // outcomes go through its thread's event loop
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Job> m_jobs;
    bool m_writing = false;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace names

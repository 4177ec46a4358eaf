/*
 * Queues whole-file replacements for one worker thread, which runs them in the order asked through
 * replaceFile and posts each outcome to m_receiver as a queued call. The destructor's stop flag
 * ends the worker only once the queue is empty.
 */
#include "names/filewriter.h"

#include "names/fileaccess.h"

#include <QMetaObject>

#include <utility>

namespace names {

// The thread starts here, so it relies on m_thread being declared after the mutex, queue and flags
// it reads at once.
FileWriter::FileWriter()
    : m_thread([this] { run(); })
{
}

FileWriter::~FileWriter()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void FileWriter::replace(const QString &path, const QByteArray &bytes, std::function<void(const QString &)> done)
{
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back({path, bytes, std::move(done)});
    }
    m_wake.notify_all();
}

bool FileWriter::idle() const
{
    std::lock_guard lock(m_mutex);
    // m_writing covers the job already taken off the queue, so idle stays false until that last
    // write ends.
    return m_jobs.empty() && !m_writing;
}

void FileWriter::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
        if (m_jobs.empty())
            return; // stopping, and nothing left to write
        Job job = std::move(m_jobs.front());
        m_jobs.pop_front();
        m_writing = true;
        // Unlocked for the write, so replace and idle never wait on the disk.
        lock.unlock();
        const QString failure = replaceFile(job.path, job.bytes);
        if (job.done) {
            QMetaObject::invokeMethod(
                &m_receiver, [done = std::move(job.done), failure] { done(failure); }, Qt::QueuedConnection);
        }
        lock.lock();
        m_writing = false;
    }
}

} // namespace names

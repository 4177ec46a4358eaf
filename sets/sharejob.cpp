/*
 * Runs shareSet once on a worker thread, relays its progress and result as queued signals to the
 * job's own thread, and stops the write at the next file once cancel sets the shared flag.
 */
#include "sets/sharejob.h"

#include "sets/share.h"

namespace sets {

ShareJob::ShareJob(const Set &set, const QString &zipPath, QObject *parent)
    : QObject(parent), m_set(set), m_zipPath(zipPath)
{
}

ShareJob::~ShareJob()
{
    cancel();
    if (m_thread)
        m_thread->wait();
}

void ShareJob::start()
{
    if (m_thread)
        return;
    m_thread.reset(QThread::create([this] {
        const QString error = shareSet(m_set, m_zipPath, voiceFile, [this](int done, int total) {
            QMetaObject::invokeMethod(this, [this, done, total] { Q_EMIT progressed(done, total); },
                                      Qt::QueuedConnection);
            return !m_cancel.load();
        });
        // Cancelled only when the write also failed: a cancel that comes after the last file still
        // reports success.
        const bool cancelled = m_cancel.load() && !error.isEmpty();
        QMetaObject::invokeMethod(this, [this, error, cancelled] { Q_EMIT finished(error, cancelled); },
                                  Qt::QueuedConnection);
    }));
    m_thread->start();
}

void ShareJob::cancel() { m_cancel = true; }

} // namespace sets

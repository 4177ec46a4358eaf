/*
 * Runs an Importer on a QThread made in start(), passing its progress and final summary back to
 * the job's own thread as queued calls; cancel() sets an atomic flag that the progress callback
 * reads, and the destructor cancels and then waits, so the worker never outlives the job.
 */
#include "sets/importjob.h"

namespace sets {

ImportJob::ImportJob(const QString &storageRoot, const QString &sourceFolder, QSize fitInto, QObject *parent)
    : QObject(parent), m_storageRoot(storageRoot), m_sourceFolder(sourceFolder), m_fitInto(fitInto)
{
}

ImportJob::~ImportJob()
{
    cancel();
    if (m_thread)
        m_thread->wait();
}

void ImportJob::start()
{
    // A second start() is ignored, even once the first run has finished.
    if (m_thread)
        return;
    m_thread.reset(QThread::create([this] {
        Importer importer(m_storageRoot, m_sourceFolder, m_fitInto);
        const Summary summary = importer.run([this](int done, int total) {
            QMetaObject::invokeMethod(this, [this, done, total] { Q_EMIT progressed(done, total); },
                                      Qt::QueuedConnection);
            // False here makes the importer stop at its next progress call.
            return !m_cancel.load();
        });
        QMetaObject::invokeMethod(this, [this, summary] { Q_EMIT finished(summary); }, Qt::QueuedConnection);
    }));
    m_thread->start();
}

void ImportJob::cancel() { m_cancel = true; }

bool ImportJob::isRunning() const { return m_thread && m_thread->isRunning(); }

} // namespace sets

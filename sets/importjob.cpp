#include "sets/importjob.h"

namespace sets {

ImportJob::ImportJob(const QString &storageRoot, const QString &sourceFolder, QSize fitInto, QObject *parent)
    : ImportJob(Importer(storageRoot, sourceFolder, fitInto), parent)
{
}

ImportJob::ImportJob(const Importer &importer, QObject *parent) : QObject(parent), m_importer(importer) {}

ImportJob::~ImportJob()
{
    cancel();
    if (m_thread)
        m_thread->wait();
}

void ImportJob::start()
{
    if (m_thread)
        return;
    m_thread.reset(QThread::create([this] {
        const Summary summary = m_importer.run([this](int done, int total) {
            QMetaObject::invokeMethod(this, [this, done, total] { Q_EMIT progressed(done, total); },
                                      Qt::QueuedConnection);
            return !m_cancel.load();
        });
        QMetaObject::invokeMethod(this, [this, summary] { Q_EMIT finished(summary); }, Qt::QueuedConnection);
    }));
    m_thread->start();
}

void ImportJob::cancel() { m_cancel = true; }

bool ImportJob::isRunning() const { return m_thread && m_thread->isRunning(); }

} // namespace sets

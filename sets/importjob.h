#pragma once
// An Importer on a worker thread: the window stays responsive, shows the
// progress and may cancel.

#include "sets/importer.h"

#include <QObject>
#include <QThread>
#include <atomic>
#include <memory>

namespace sets {

class ImportJob : public QObject {
    Q_OBJECT
public:
    ImportJob(const QString &storageRoot, const QString &sourceFolder, QSize fitInto = importFit(),
              QObject *parent = nullptr);
    // Cancels and waits for the worker: nothing half-made stays behind.
    ~ImportJob() override;

    void start();
    // Asks the worker to stop; finished() follows with cancelled set.
    void cancel();
    bool isRunning() const;

Q_SIGNALS:
    // Both arrive on the thread that owns the job.
    void progressed(int done, int total);
    void finished(const sets::Summary &summary);

private:
    QString m_storageRoot;
    QString m_sourceFolder;
    QSize m_fitInto;
    std::atomic<bool> m_cancel{false};
    std::unique_ptr<QThread> m_thread;
};

} // namespace sets

#pragma once
// Writing a set as one file on a worker thread: the window stays
// responsive, shows the progress and may cancel.

#include "sets/set.h"

#include <QObject>
#include <QThread>
#include <atomic>
#include <memory>

namespace sets {

class ShareJob : public QObject {
    Q_OBJECT
public:
    ShareJob(const Set &set, const QString &zipPath, QObject *parent = nullptr);
    // Cancels and waits for the worker: the file is whole or not there.
    ~ShareJob() override;

    void start();
    void cancel();

Q_SIGNALS:
    // Both arrive on the thread that owns the job.
    void progressed(int done, int total);
    // error: why the file was not written, empty when it was.
    void finished(const QString &error, bool cancelled);

private:
    Set m_set;
    QString m_zipPath;
    std::atomic<bool> m_cancel{false};
    std::unique_ptr<QThread> m_thread;
};

} // namespace sets

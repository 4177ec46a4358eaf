#include "speech/voicerecorder.h"

#include "speech/recordingworker.h"
#include "speech/threadend.h"

#include <QThread>

namespace speech {

VoiceRecorder::VoiceRecorder(QObject *parent)
    : QObject(parent)
{
}

VoiceRecorder::~VoiceRecorder()
{
    if (!m_thread)
        return;
    // Nothing here waits for the recording thread: a call to a sound server
    // that stopped answering holds it for seconds (Cancel in the editor
    // froze the window). It drops the take, closes the input and ends on
    // its own; the worker and the thread go when it has.
    m_worker->disconnect(this);
    QMetaObject::invokeMethod(m_worker, &RecordingWorker::abandon, Qt::QueuedConnection);
    finishLater(m_thread);
}

void VoiceRecorder::startWorker()
{
    m_thread = new QThread(this);
    m_thread->setObjectName(QStringLiteral("recording"));
    m_worker = new RecordingWorker;
    m_worker->moveToThread(m_thread);
    connect(m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    connect(m_worker, &RecordingWorker::checked, this, [this](const QString &whyNot) {
        Q_EMIT checked(whyNot);
        if (m_listener.checked)
            m_listener.checked(whyNot);
    });
    connect(m_worker, &RecordingWorker::level, this, [this](quint64 take, float value) {
        if (take != m_take || !m_recording)
            return;
        Q_EMIT levelChanged(value);
        if (m_listener.level)
            m_listener.level(value);
    });
    connect(m_worker, &RecordingWorker::finished, this, &VoiceRecorder::workerFinished);
    m_thread->start();
}

void VoiceRecorder::setListener(Listener listener)
{
    m_listener = std::move(listener);
}

void VoiceRecorder::check()
{
    if (!m_thread)
        startWorker();
    QMetaObject::invokeMethod(m_worker, &RecordingWorker::check, Qt::QueuedConnection);
}

void VoiceRecorder::start()
{
    if (m_recording)
        return;
    if (!m_thread)
        startWorker();
    m_recording = true;
    const quint64 take = ++m_take;
    QMetaObject::invokeMethod(
        m_worker, [worker = m_worker, take] { worker->start(take, LongestMilliseconds); }, Qt::QueuedConnection);
}

void VoiceRecorder::stop()
{
    if (!m_recording)
        return;
    const quint64 take = m_take;
    QMetaObject::invokeMethod(m_worker, [worker = m_worker, take] { worker->stop(take); }, Qt::QueuedConnection);
}

void VoiceRecorder::workerFinished(quint64 take, const ui::Take &result)
{
    if (take != m_take)
        return;
    m_recording = false;
    Q_EMIT finished(result);
    if (m_listener.finished)
        m_listener.finished(result);
}

} // namespace speech

#include "speech/audioplayer.h"

#include "speech/outputworker.h"
#include "speech/threadend.h"

#include <QThread>

namespace speech {


struct AudioPlayer::Shared : AudioShared {};

AudioPlayer::AudioPlayer(QObject *parent)
    : QObject(parent)
    , m_shared(std::make_shared<Shared>())
{
    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("audio"));
    m_output = new OutputWorker(m_shared);
    m_output->moveToThread(m_thread);
    QObject::connect(m_thread, &QThread::finished, m_output, &QObject::deleteLater);
    // Emitted on the audio thread, so that a caller who asks for it can see
    // the very moment.
    QObject::connect(m_output, &OutputWorker::started, this, &AudioPlayer::started, Qt::DirectConnection);
    QObject::connect(m_output, &OutputWorker::finished, this, &AudioPlayer::finished, Qt::DirectConnection);
    m_thread->start();
}

AudioPlayer::~AudioPlayer()
{
    cutOff();
    // The output's signals would reach a player that is gone.
    QObject::disconnect(m_output, nullptr, this, nullptr);
    // A thread left behind keeps its output, which it deletes if it ever ends.
    if (finishOrLeave(m_thread))
        delete m_thread;
}

quint64 AudioPlayer::cutOff()
{
    const quint64 turn = m_shared->mailbox.cutOff();
    wake();
    return turn;
}

void AudioPlayer::play(quint64 turn, Pcm pcm)
{
    if (m_shared->mailbox.post(turn, std::move(pcm), StartPatienceMs))
        wake();
}

bool AudioPlayer::playing() const
{
    return m_shared->playing;
}

std::shared_ptr<const std::atomic<quint64>> AudioPlayer::latestTurn() const
{
    return m_shared->mailbox.latestTurn();
}

void AudioPlayer::wake()
{
    // One wake-up on its way is enough, however long the thread is held.
    if (m_shared->wakePosted.exchange(true))
        return;
    QMetaObject::invokeMethod(m_output, &OutputWorker::takeMail, Qt::QueuedConnection);
}

} // namespace speech

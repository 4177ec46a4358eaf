#include "speech/audioplayer.h"

#include "speech/outputworker.h"

#include <QThread>

#include <cstdio>
#include <mutex>
#include <stdlib.h>
#include <unistd.h>

namespace speech {

namespace {

// How long closing waits for the audio thread, which is never longer than
// the server's patience when the server merely stalls.
constexpr unsigned long QuitPatienceMs = 2000;

void endWithoutSoundTeardown(int status, void *)
{
    std::fflush(nullptr);
    _exit(status);
}

// The sound library, cleaning up at exit, would wait for or abort on the
// call the abandoned audio thread is still caught in. The window and every
// file of the program are closed by then: end the process without it.
void keepSoundTeardownAway()
{
    static std::once_flag registered;
    std::call_once(registered, [] { on_exit(endWithoutSoundTeardown, nullptr); });
}

} // namespace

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
    m_thread->quit();
    if (!m_thread->wait(QuitPatienceMs)) {
        // Caught in a call to the sound server: the thread and its output are
        // left to end on their own, or with the process.
        keepSoundTeardownAway();
        return;
    }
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

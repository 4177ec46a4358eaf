/*
 * Turns each request into a queued call to a SpeechWorker on a speech thread that is started on
 * the first request. Every request first cuts off the player's turn and carries the new turn
 * number, so that the worker and the player can drop work belonging to an older turn. Rendered
 * samples go from the worker's rendered signal straight to AudioPlayer::play. The player's started
 * and finished signals are passed on as samplesHandedOut and finished.
 */
#include "speech/espeakspeaker.h"

#include "speech/audioplayer.h"
#include "speech/threadend.h"
#include "speech/worker.h"

#include <QLocale>
#include <QThread>

namespace speech {

EspeakSpeaker::EspeakSpeaker(QObject *parent)
    : QObject(parent)
    , m_player(std::make_unique<AudioPlayer>())
{
    connect(m_player.get(), &AudioPlayer::started, this, &EspeakSpeaker::samplesHandedOut);
    connect(m_player.get(), &AudioPlayer::finished, this, &EspeakSpeaker::finished);
}

EspeakSpeaker::~EspeakSpeaker()
{
    m_player->cutOff(); // a word being rendered stops at its next chunk
    if (m_thread && !finishOrLeave(m_thread))
        m_thread->setParent(nullptr); // still asking the sound server: never deleted
}

void EspeakSpeaker::start()
{
    m_thread = new QThread(this);
    m_thread->setObjectName(QStringLiteral("speech"));
    // The worker reads the shared turn counter from its own thread to give up a word whose turn is
    // over.
    m_worker = new SpeechWorker(m_player->latestTurn());
    m_worker->moveToThread(m_thread);
    // The worker has no parent, so it is deleted on its own thread once that thread ends.
    connect(m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    // Straight from the speech thread to the audio thread.
    connect(
        m_worker, &SpeechWorker::rendered, m_player.get(),
        [player = m_player.get()](quint64 turn, const QByteArray &samples, int sampleRate) {
            // This runs on the speech thread, and play() only posts, so rendering never waits on
            // the sound server.
            player->play(turn, Pcm{samples, sampleRate, 1});
        },
        Qt::DirectConnection);
    m_thread->start();
}

void EspeakSpeaker::say(const QString &text, ui::Voice voice, const QString &recording)
{
    // A new word cuts off the one before at once, while it is still being rendered.
    request(m_player->cutOff(), text, voice, std::nullopt, recording);
}

void EspeakSpeaker::play(ui::Sound sound, const QString &text, ui::Voice voice, const QString &recording)
{
    request(m_player->cutOff(), text, voice, sound, recording);
}

void EspeakSpeaker::playRecording(const QByteArray &wav)
{
    // The turn is cut off before the thread starts, so the recording already carries the new turn.
    const quint64 turn = m_player->cutOff();
    if (!m_thread)
        start();
    QMetaObject::invokeMethod(
        m_worker, [worker = m_worker, turn, wav] { worker->renderRecording(turn, wav); }, Qt::QueuedConnection);
}

void EspeakSpeaker::stop()
{
    // Stopping only begins a new, empty turn, and that cuts off whatever plays.
    m_player->cutOff();
}

bool EspeakSpeaker::playing() const
{
    return m_player->playing();
}

void EspeakSpeaker::request(quint64 turn, const QString &text, ui::Voice voice, std::optional<ui::Sound> sound,
                            const QString &recording)
{
    if (!m_thread)
        start();
    // The system locale is read on the calling thread and copied into the call.
    const QLocale system = QLocale::system();
    // Everything is captured by value, because the call runs later, on the worker's thread, in the
    // order it was posted.
    QMetaObject::invokeMethod(
        m_worker,
        [worker = m_worker, turn, text, voice, system, sound, recording] {
            worker->render(turn, text, voice, system, sound, recording);
        },
        Qt::QueuedConnection);
}

} // namespace speech

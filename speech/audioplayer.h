#pragma once

#include "speech/mailbox.h"
#include "speech/pcm.h"

#include <QObject>

#include <atomic>
#include <memory>

class QThread;

namespace speech {

class OutputWorker;

// Plays sounds in memory (spoken words, the program's own sounds,
// recordings) on an audio thread of its own, which alone opens, writes and
// closes the sound output: Qt's PulseAudio output waits on the sound server,
// and a server that stalls or dies would hold whoever called it. Callers
// only post, from any thread, and never wait.
//
// Sounds come in turns: cutOff() begins a new turn and cuts off whatever
// plays, at once; play() adds a sound to a turn, to be heard after the
// turn's sounds before it. A sound of a turn that is over is dropped, and
// so is a turn that cannot start within StartPatienceMs of its sound being
// posted.
class AudioPlayer : public QObject {
    Q_OBJECT
public:
    explicit AudioPlayer(QObject *parent = nullptr);
    // Waits a moment for the audio thread; one caught in the sound server is
    // left behind.
    ~AudioPlayer() override;

    quint64 cutOff();
    void play(quint64 turn, Pcm pcm);
    // An output is open: a sound plays.
    bool playing() const;
    // The turn now, for work that is given up once its turn is over.
    std::shared_ptr<const std::atomic<quint64>> latestTurn() const;

    static constexpr int StartPatienceMs = 1000;

Q_SIGNALS:
    // Both come from the audio thread.
    // The output took the first samples of a sound.
    void started();
    // A turn's sounds have played to their end, were dropped or cannot play.
    void finished();

private:
    struct Shared;
    void wake();

    std::shared_ptr<Shared> m_shared;
    QThread *m_thread = nullptr;
    OutputWorker *m_output = nullptr;
};

} // namespace speech

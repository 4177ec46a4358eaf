#pragma once

#include "speech/pcm.h"

#include <QDeadlineTimer>
#include <QMutex>

#include <atomic>
#include <memory>
#include <vector>

namespace speech {

// What the audio thread is to play next. Sounds come in turns: a new turn
// cuts off every sound of the turns before it, and the sounds of one turn
// play one after the other. Any thread may post; its lock is never held
// across a call to the sound server, so posting never waits on one.
class Mailbox {
public:
    struct Sound {
        Pcm pcm;
        QDeadlineTimer startBy; // dropped when it cannot start before this
    };
    struct Letter {
        quint64 turn = 0;
        std::vector<Sound> sounds;
    };

    // Begins a new turn and gives its number.
    quint64 cutOff();
    // Adds a sound to the end of its turn; false, dropping it, when a newer
    // turn has begun.
    bool post(quint64 turn, Pcm pcm, int startPatienceMs);
    // The latest turn and the sounds posted to it since the last take.
    Letter take();

    quint64 latest() const { return m_latest->load(); }
    // For those who give up work for a turn that is over (a word being rendered).
    std::shared_ptr<const std::atomic<quint64>> latestTurn() const { return m_latest; }

private:
    std::shared_ptr<std::atomic<quint64>> m_latest = std::make_shared<std::atomic<quint64>>(0);
    QMutex m_mutex;
    Letter m_letter;
};

} // namespace speech

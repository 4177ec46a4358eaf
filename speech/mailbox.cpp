/*
 * Holds one letter of sounds for the latest turn under a mutex, while the turn number itself is an
 * atomic that others may read without the lock. cutOff() bumps the turn and empties the letter,
 * post() adds only to the current turn, and take() hands the letter over and empties it.
 */
#include "speech/mailbox.h"

namespace speech {

quint64 Mailbox::cutOff()
{
    const QMutexLocker locker(&m_mutex);
    // Only cutOff writes the counter, and it does so under the lock, so two cutOffs cannot give
    // the same number.
    const quint64 turn = m_latest->load() + 1;
    m_latest->store(turn);
    m_letter.turn = turn;
    m_letter.sounds.clear();
    return turn;
}

bool Mailbox::post(quint64 turn, Pcm pcm, int startPatienceMs)
{
    const QMutexLocker locker(&m_mutex);
    if (turn != m_latest->load())
        return false;
    m_letter.turn = turn;
    // The patience starts counting at posting, for example 1000 ms from now.
    m_letter.sounds.push_back({std::move(pcm), QDeadlineTimer(startPatienceMs)});
    return true;
}

Mailbox::Letter Mailbox::take()
{
    const QMutexLocker locker(&m_mutex);
    Letter letter;
    // The turn comes from the counter, so a take after a cutOff with nothing posted still shows
    // the new turn.
    letter.turn = m_latest->load();
    letter.sounds.swap(m_letter.sounds);
    return letter;
}

} // namespace speech

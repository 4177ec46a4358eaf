#pragma once

#include "speech/mailbox.h"

#include <QAudio>
#include <QByteArray>
#include <QDeadlineTimer>
#include <QObject>
#include <QPointer>

#include <atomic>
#include <chrono>
#include <deque>
#include <memory>

class QAudioSink;
class QIODevice;

namespace speech {

// What the audio player and its audio thread share; it outlives either.
struct AudioShared {
    Mailbox mailbox;
    std::atomic<bool> playing{false};
    std::atomic<bool> wakePosted{false};
};

// Lives on the audio thread and is the only code that opens, writes or
// closes the sound output, since each of those calls may wait on the sound
// server. It plays what the mailbox holds: a new turn cuts off the sound
// playing, the sounds of one turn play one after the other. A turn that
// cannot start within its patience is dropped. When the server does not
// answer or the output cannot be opened, it says so once on standard error,
// drops every sound for a while and then tries again.
class OutputWorker : public QObject {
    Q_OBJECT
public:
    explicit OutputWorker(std::shared_ptr<AudioShared> shared);
    ~OutputWorker() override;

    // On the audio thread: takes what the mailbox holds.
    void takeMail();

    // What the output may still hold when a sound's own length has passed:
    // its latency, and a start that waited for the server.
    static constexpr int TailMilliseconds = 300;
    // Silence written after each sound, longer than the tail, so that the
    // output is closed while it still has something to play. Qt 6.4's
    // output, once it runs dry, asks the server to drain with a callback to
    // itself, which would come after it is deleted.
    static constexpr int SilenceAfterMilliseconds = 500;
    // After a failure sounds are dropped for this long, doubled at each
    // failure that follows, up to the longest.
    static constexpr std::chrono::milliseconds FirstBackOff{5000};
    static constexpr std::chrono::milliseconds LongestBackOff{120000};
    // How long the server may take to answer before an output is opened.
    static constexpr std::chrono::milliseconds ServerPatience{1000};

Q_SIGNALS:
    // The output took the first samples of a sound.
    void started();
    // A turn's sounds have played to their end, were dropped or cannot play;
    // a turn that is cut off ends without it.
    void finished();

private:
    void playQueue();
    bool open(const Pcm &pcm, qsizetype bytes);
    void feed();
    void soundPlayed(QAudioSink *sink);
    void sinkStateChanged(QAudio::State state);
    void closeOutput();
    void dropQueue();
    void fail(const QString &problem);

    std::shared_ptr<AudioShared> m_shared;
    Mailbox &m_mailbox;
    quint64 m_turn = 0;
    bool m_turnStarted = false;         // a sound of this turn has reached the output
    std::deque<Mailbox::Sound> m_queue; // this turn's sounds still to start

    QPointer<QAudioSink> m_sink;
    QPointer<QIODevice> m_input; // the sink's
    QByteArray m_pending;        // samples the sink has not taken yet
    qsizetype m_pendingTotal = 0;

    QDeadlineTimer m_silentUntil{0}; // no output is tried before this
    std::chrono::milliseconds m_backOff = FirstBackOff;
    bool m_failing = false; // said on standard error, and no sound played since
};

} // namespace speech

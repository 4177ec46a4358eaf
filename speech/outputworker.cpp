#include "speech/outputworker.h"

#include "speech/audiooutput.h"
#include "speech/problems.h"
#include "speech/serverprobe.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QCoreApplication>
#include <QTimer>

namespace speech {

namespace {

constexpr int FeedMilliseconds = 10;

} // namespace

OutputWorker::OutputWorker(std::shared_ptr<AudioShared> shared)
    : m_shared(std::move(shared))
    , m_mailbox(m_shared->mailbox)
{
}

OutputWorker::~OutputWorker()
{
    // Qt's output runs the event loop while it is deleted: nothing posted to
    // this object may come back in.
    QCoreApplication::removePostedEvents(this);
    if (QAudioSink *sink = m_sink) {
        m_sink = nullptr;
        sink->disconnect(this);
        sink->stop();
        delete sink;
        m_shared->playing = false;
    }
}

void OutputWorker::takeMail()
{
    m_shared->wakePosted = false;
    Mailbox::Letter letter = m_mailbox.take();
    if (letter.turn != m_turn) {
        // A new turn: what plays now stops at once.
        closeOutput();
        m_queue.clear();
        m_turn = letter.turn;
        m_turnStarted = false;
    }
    for (Mailbox::Sound &sound : letter.sounds)
        m_queue.push_back(std::move(sound));
    playQueue();
}

void OutputWorker::playQueue()
{
    if (m_sink || m_queue.empty())
        return; // the next sound of the turn starts when this one has played
    if (!m_silentUntil.hasExpired()) {
        dropQueue(); // backing off after a failure; said once already
        return;
    }
    // Heard late, a name would go with the wrong card.
    if (!m_turnStarted && m_queue.front().startBy.hasExpired()) {
        dropQueue();
        return;
    }
    const Pcm &next = m_queue.front().pcm;
    const QByteArray silence(qsizetype(next.sampleRate) * next.channels * 2 * SilenceAfterMilliseconds / 1000, '\0');
    if (!open(next, next.samples.size() + silence.size()))
        return;
    // The server may have taken its time: a newer turn may be waiting.
    if (m_mailbox.latest() != m_turn || (!m_turnStarted && m_queue.front().startBy.hasExpired())) {
        closeOutput();
        if (m_mailbox.latest() == m_turn)
            dropQueue();
        return;
    }
    const Pcm pcm = std::move(m_queue.front().pcm);
    m_queue.pop_front();
    m_turnStarted = true;
    m_pending = pcm.samples + silence;
    m_pendingTotal = m_pending.size();
    feed();
    // The output says idle as soon as it holds the last sample, long before it
    // has played it: the sound's own length, and the output's tail, say when
    // it is over.
    QTimer::singleShot(std::chrono::milliseconds(pcm.milliseconds() + TailMilliseconds), m_sink,
                       [this, sink = m_sink.data()] { soundPlayed(sink); });
}

bool OutputWorker::open(const Pcm &pcm, qsizetype bytes)
{
    switch (probeSoundServer(ServerPatience)) {
    case SoundServer::Answers:
        break;
    case SoundServer::Missing:
        fail(QStringLiteral("no sound output found"));
        return false;
    case SoundServer::Silent:
        fail(QStringLiteral("the sound server does not answer"));
        return false;
    }
    const QAudioDevice device = defaultAudioOutput();
    if (device.isNull()) {
        fail(QStringLiteral("no sound output found"));
        return false;
    }
    QAudioFormat format;
    format.setSampleRate(pcm.sampleRate);
    format.setChannelCount(pcm.channels);
    format.setSampleFormat(QAudioFormat::Int16);
    // No parent: a sink is deleted later, and a parent's end would delete it
    // a second time from inside its own destructor, which runs the event loop.
    auto *sink = new QAudioSink(device, format);
    // Room for the whole sound, so that it goes over in one write at once; an
    // output that pulls would only ask after its first period.
    sink->setBufferSize(bytes);
    m_sink = sink;
    m_input = sink->start();
    if (!m_input || sink->error() != QAudio::NoError) {
        fail(QStringLiteral("the sound output %1 could not be opened").arg(device.description()));
        return false;
    }
    connect(sink, &QAudioSink::stateChanged, this, &OutputWorker::sinkStateChanged);
    m_shared->playing = true;
    m_failing = false;
    m_backOff = FirstBackOff;
    return true;
}

void OutputWorker::feed()
{
    if (!m_sink || !m_input)
        return;
    // Qt's output keeps the server's lock when a write to a failed stream
    // fails: write only while it is sound.
    if (m_sink->state() == QAudio::StoppedState || m_sink->error() != QAudio::NoError)
        return;
    const bool first = m_pending.size() == m_pendingTotal;
    const qint64 written = m_input->write(m_pending);
    if (written > 0) {
        m_pending.remove(0, written);
        if (first)
            Q_EMIT started();
    }
    // An output that took less than all waits for room; it is rare, so a
    // short timer rather than a signal from the sink.
    if (!m_pending.isEmpty())
        QTimer::singleShot(FeedMilliseconds, m_sink, [this] { feed(); });
}

void OutputWorker::soundPlayed(QAudioSink *sink)
{
    if (sink != m_sink)
        return;
    closeOutput();
    if (m_queue.empty())
        Q_EMIT finished();
    else
        playQueue();
}

void OutputWorker::sinkStateChanged(QAudio::State state)
{
    auto *sink = qobject_cast<QAudioSink *>(sender());
    if (!sink || sink != m_sink)
        return;
    if (state == QAudio::StoppedState && sink->error() != QAudio::NoError)
        fail(QStringLiteral("the sound output stopped with an error"));
}

void OutputWorker::closeOutput()
{
    if (!m_sink)
        return;
    QAudioSink *sink = m_sink;
    m_sink = nullptr;
    m_input = nullptr;
    m_pending.clear();
    m_shared->playing = false;
    sink->disconnect(this);
    sink->stop();
    sink->deleteLater(); // may be inside one of its own signals
}

void OutputWorker::dropQueue()
{
    m_queue.clear();
    Q_EMIT finished();
}

void OutputWorker::fail(const QString &problem)
{
    closeOutput();
    if (!m_failing) {
        m_failing = true;
        reportProblem(problem);
    }
    m_silentUntil.setRemainingTime(m_backOff);
    m_backOff = std::min(m_backOff * 2, LongestBackOff);
    dropQueue();
}

} // namespace speech

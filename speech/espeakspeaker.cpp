#include "speech/espeakspeaker.h"

#include "speech/audiooutput.h"
#include "speech/problems.h"
#include "speech/worker.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QLocale>
#include <QThread>
#include <QTimer>

namespace speech {

namespace {

// What the output may still hold when the word's own length has passed: its
// latency, and a start that waited for the server.
constexpr int TailMilliseconds = 300;
constexpr int FeedMilliseconds = 10;

} // namespace

EspeakSpeaker::EspeakSpeaker(QObject *parent)
    : QObject(parent)
{
}

EspeakSpeaker::~EspeakSpeaker()
{
    stop(); // a word being rendered stops at its next chunk
    if (m_thread) {
        m_thread->quit();
        m_thread->wait();
    }
}

void EspeakSpeaker::startWorker()
{
    m_thread = new QThread(this);
    m_thread->setObjectName(QStringLiteral("speech"));
    m_worker = new SpeechWorker(m_latest);
    m_worker->moveToThread(m_thread);
    connect(m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    connect(m_worker, &SpeechWorker::rendered, this, &EspeakSpeaker::play);
    m_thread->start();
}

void EspeakSpeaker::say(const QString &text, ui::Voice voice)
{
    stop();
    const quint64 id = m_lastId;
    if (!m_thread)
        startWorker();
    const QLocale system = QLocale::system();
    QMetaObject::invokeMethod(
        m_worker, [worker = m_worker, id, text, voice, system] { worker->render(id, text, voice, system); },
        Qt::QueuedConnection);
}

void EspeakSpeaker::stop()
{
    m_latest->store(++m_lastId);
    closeOutput();
}

void EspeakSpeaker::play(quint64 id, const QByteArray &samples, int sampleRate)
{
    if (id != m_latest->load())
        return; // a newer word is on its way
    closeOutput();
    const QAudioDevice device = defaultAudioOutput();
    if (device.isNull()) {
        reportProblem(QStringLiteral("no sound output found"));
        Q_EMIT finished();
        return;
    }
    QAudioFormat format;
    format.setSampleRate(sampleRate);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    auto *sink = new QAudioSink(device, format, this);
    // Room for the whole word, so that it goes over in one write at once; an
    // output that pulls would only ask after its first period.
    sink->setBufferSize(samples.size());
    connect(sink, &QAudioSink::stateChanged, this, &EspeakSpeaker::sinkStateChanged);
    m_sink = sink;
    m_pending = samples;
    m_pendingTotal = samples.size();
    m_input = sink->start();
    if (!m_sink)
        return; // it failed at once, and its state change has said so
    if (!m_input || sink->error() != QAudio::NoError) {
        reportProblem(QStringLiteral("the sound output %1 could not be opened").arg(device.description()));
        closeOutput();
        Q_EMIT finished();
        return;
    }
    feed();
    // The output reports idle as soon as it holds the last sample, long before
    // it has played it: the word's own length says when it is over.
    const qint64 wordMs = samples.size() / qint64(sizeof(qint16)) * 1000 / sampleRate;
    QTimer::singleShot(std::chrono::milliseconds(wordMs + TailMilliseconds), sink, [this, sink] {
        if (sink == m_sink) {
            closeOutput();
            Q_EMIT finished();
        }
    });
}

void EspeakSpeaker::feed()
{
    if (!m_sink || !m_input)
        return;
    const bool first = m_pending.size() == m_pendingTotal;
    const qint64 written = m_input->write(m_pending);
    if (written > 0) {
        m_pending.remove(0, written);
        if (first)
            Q_EMIT samplesHandedOut();
    }
    // An output that took less than all waits for room; it is rare, so a
    // short timer rather than a signal from the sink.
    if (!m_pending.isEmpty())
        QTimer::singleShot(FeedMilliseconds, m_sink, [this] { feed(); });
}

void EspeakSpeaker::sinkStateChanged(QAudio::State state)
{
    auto *sink = qobject_cast<QAudioSink *>(sender());
    if (!sink || sink != m_sink)
        return;
    if (state == QAudio::StoppedState && sink->error() != QAudio::NoError) {
        reportProblem(QStringLiteral("the sound output stopped with an error"));
        closeOutput();
        Q_EMIT finished();
    }
}

void EspeakSpeaker::closeOutput()
{
    if (!m_sink)
        return;
    QAudioSink *sink = m_sink;
    m_sink = nullptr;
    m_input = nullptr;
    m_pending.clear();
    sink->disconnect(this);
    sink->stop();
    sink->deleteLater(); // may be inside one of its own signals
}

} // namespace speech

#include "speech/espeakspeaker.h"

#include "speech/audiooutput.h"
#include "speech/pcmsource.h"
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

// The output reports idle once it has taken the last sample, while its own
// buffer still plays; closing it at once would clip the end of the word.
constexpr int TailMilliseconds = 300;

} // namespace

EspeakSpeaker::EspeakSpeaker(QObject *parent)
    : QObject(parent)
{
}

EspeakSpeaker::~EspeakSpeaker()
{
    m_latest->store(++m_lastId); // a word being rendered stops at its next chunk
    closeOutput();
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
    const quint64 id = ++m_lastId;
    m_latest->store(id);
    closeOutput();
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
    auto *source = new PcmSource(samples, sink);
    source->open(QIODevice::ReadOnly);
    connect(source, &PcmSource::firstRead, this, &EspeakSpeaker::samplesHandedOut);
    connect(sink, &QAudioSink::stateChanged, this, &EspeakSpeaker::sinkStateChanged);
    m_sink = sink;
    sink->start(source);
    if (m_sink && m_sink->error() != QAudio::NoError) {
        reportProblem(QStringLiteral("the sound output %1 could not be opened").arg(device.description()));
        closeOutput();
        Q_EMIT finished();
    }
}

void EspeakSpeaker::sinkStateChanged(QAudio::State state)
{
    auto *sink = qobject_cast<QAudioSink *>(sender());
    if (!sink || sink != m_sink)
        return;
    if (state == QAudio::IdleState) {
        // Ran dry: the whole word has been handed over.
        QTimer::singleShot(TailMilliseconds, sink, [this, sink] {
            if (sink == m_sink) {
                closeOutput();
                Q_EMIT finished();
            }
        });
    } else if (state == QAudio::StoppedState && sink->error() != QAudio::NoError) {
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
    sink->disconnect(this);
    sink->stop();
    sink->deleteLater(); // may be inside one of its own signals
}

} // namespace speech

#include "speech/recordingworker.h"

#include "speech/audiooutput.h"
#include "speech/voiceshaping.h"

#include <QAudioDevice>
#include <QAudioSource>
#include <QTimer>

namespace speech {

namespace {

// The level meter moves about forty times a second.
constexpr int MeterHz = 40;
// A source that has delivered nothing by the end of the longest take, and
// this long after, has stalled: what came is kept.
constexpr int StallMs = 2000;

} // namespace

RecordingWorker::RecordingWorker()
{
    m_guard = new QTimer(this);
    m_guard->setSingleShot(true);
    connect(m_guard, &QTimer::timeout, this, [this] { finish({}); });
}

RecordingWorker::~RecordingWorker()
{
    closeInput();
}

QString RecordingWorker::whyNoInput()
{
    if (!defaultAudioInput().isNull())
        return {};
    if (defaultAudioOutput().isNull())
        return QStringLiteral("No sound system is running, so nothing can be recorded.");
    return QStringLiteral("No microphone found.");
}

void RecordingWorker::check()
{
    Q_EMIT checked(whyNoInput());
}

void RecordingWorker::start(quint64 take, int longestMs)
{
    closeInput();
    m_take = take;
    m_samples.clear();
    m_metered = 0;
    const QAudioDevice device = defaultAudioInput();
    if (device.isNull()) {
        finish(whyNoInput(), true);
        return;
    }
    // espeak-ng's own format, which every PulseAudio source delivers; another
    // input gets its own and the take is converted.
    QAudioFormat format;
    format.setSampleRate(VoiceSampleRate);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    if (!device.isFormatSupported(format))
        format = device.preferredFormat();
    m_format = format;
    m_longest = qsizetype(longestMs) * format.sampleRate() / 1000;
    m_samples.reserve(size_t(m_longest));

    auto *source = new QAudioSource(device, format, this);
    m_source = source;
    connect(source, &QAudioSource::stateChanged, this, &RecordingWorker::stateChanged);
    QIODevice *input = source->start();
    if (m_take != take)
        return; // it failed at once, and its state change has answered
    if (!input || source->error() != QAudio::NoError) {
        finish(QStringLiteral("The microphone could not be opened; access to it may have been refused."), true);
        return;
    }
    m_input = input;
    connect(input, &QIODevice::readyRead, this, &RecordingWorker::readAvailable);
    m_guard->start(longestMs + StallMs);
}

void RecordingWorker::stop(quint64 take)
{
    if (take != m_take || !m_source)
        return;
    readAvailable();
    if (take == m_take)
        finish({});
}

void RecordingWorker::abandon()
{
    m_take = 0;
    m_guard->stop();
    closeInput();
}

void RecordingWorker::readAvailable()
{
    if (!m_input)
        return;
    appendMono(m_input->readAll(), m_format, m_samples);
    // One value for each piece of sound, also when an input hands over
    // several pieces at once.
    const qsizetype step = std::max(1, m_format.sampleRate() / MeterHz);
    for (; m_metered + step <= qsizetype(m_samples.size()); m_metered += step)
        Q_EMIT level(m_take, peakLevel(m_samples.data() + m_metered, step));
    if (qsizetype(m_samples.size()) >= m_longest) {
        m_samples.resize(size_t(m_longest));
        finish({});
    }
}

void RecordingWorker::stateChanged(QAudio::State state)
{
    if (sender() != m_source || !m_source)
        return;
    if (state == QAudio::StoppedState && m_source->error() != QAudio::NoError) {
        const bool opened = m_input != nullptr;
        finish(opened ? QStringLiteral("The microphone stopped with an error; nothing is kept.")
                      : QStringLiteral("The microphone could not be opened; access to it may have been refused."),
               !opened);
    }
}

void RecordingWorker::finish(const QString &problem, bool unavailable)
{
    if (m_take == 0)
        return;
    const quint64 take = m_take;
    m_take = 0;
    m_guard->stop();
    closeInput();
    ui::Take result;
    if (!problem.isEmpty()) {
        result.problem = problem;
        result.unavailable = unavailable;
    } else {
        const Shaped shaped = shapeRecording(resampled(MonoPcm{std::move(m_samples), m_format.sampleRate()}, VoiceSampleRate));
        if (shaped.pcm.samples.empty()) {
            result.problem = QStringLiteral("Nothing was heard, so the recording is not kept. "
                                            "Speak closer to the microphone, or check that it is switched on.");
        } else {
            result.wav = encodeWav(shaped.pcm);
            result.seconds = shaped.pcm.seconds();
        }
    }
    m_samples = {};
    Q_EMIT finished(take, result);
}

void RecordingWorker::closeInput()
{
    if (!m_source)
        return;
    QAudioSource *source = m_source;
    m_source = nullptr;
    m_input = nullptr;
    source->disconnect(this);
    source->stop();
    source->deleteLater(); // may be inside one of its own signals
}

} // namespace speech

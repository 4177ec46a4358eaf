/*
 * Turns each speech request into one block of 16-bit mono samples and emits it with its rate. Any
 * request whose id is no longer the shared latest one is dropped. render tries a recorded name
 * first; only when that gives nothing does it start espeak-ng and render the text. A feedback
 * sound, followed by a silent gap, goes in front when one is asked for. The engine state, its
 * voice list and the language chosen per voice stay on the worker, so later words reuse them.
 */
#include "speech/worker.h"

#include "speech/espeakengine.h"
#include "speech/feedbacksounds.h"
#include "speech/outputworker.h"
#include "speech/problems.h"
#include "speech/recordedword.h"
#include "speech/serverprobe.h"
#include "speech/voices.h"

namespace speech {

SpeechWorker::SpeechWorker(std::shared_ptr<const std::atomic<quint64>> latest)
    : m_latest(std::move(latest))
{
}

// The choice is cached per voice even when pickVoice gives an empty language. The problem is then
// reported once, and later words for that voice skip espeak-ng.
QString SpeechWorker::languageFor(ui::Voice voice, const QLocale &system)
{
    const int key = static_cast<int>(voice);
    const auto known = m_chosen.constFind(key);
    if (known != m_chosen.constEnd())
        return *known;
    const QStringList candidates = voiceCandidates(voice, system);
    const QString language = pickVoice(candidates, m_languages);
    if (language.isEmpty())
        reportProblem(QStringLiteral("espeak-ng has no voice %1").arg(candidates.first()));
    m_chosen.insert(key, language);
    return language;
}

// A silent sound server leaves m_failed unset, so the next word probes again. An engine that fails
// to start sets m_failed and is never tried again by this worker.
bool SpeechWorker::startEngine()
{
    if (m_started)
        return true;
    if (m_failed)
        return false;
    // espeak-ng starts pcaudiolib, which opens a stream on the sound server
    // to see whether it can, and waits as long as the server keeps silent.
    if (probeSoundServer(OutputWorker::ServerPatience) == SoundServer::Silent) {
        reportProblem(QStringLiteral("the sound server does not answer"));
        return false; // asked again with the next word
    }
    EspeakEngine &engine = EspeakEngine::instance();
    QString error;
    if (!engine.start(&error)) {
        m_failed = true;
        reportProblem(error);
        return false;
    }
    m_started = true;
    m_languages = engine.languages();
    return true;
}

// The cancel callback lets espeak-ng stop halfway once a newer id becomes latest.
QByteArray SpeechWorker::renderWord(quint64 id, const QString &text, ui::Voice voice, const QLocale &system)
{
    const QString language = languageFor(voice, system);
    if (language.isEmpty())
        return {};
    const EspeakEngine::Rendering rendering =
        EspeakEngine::instance().render(language, text, [this, id] { return !isLatest(id); });
    if (!rendering.voiceFound) {
        reportProblem(QStringLiteral("espeak-ng could not load the voice %1").arg(language));
        // The voice's cached language becomes empty, so later requests for it return nothing at
        // once instead of failing to load again.
        m_chosen.insert(static_cast<int>(voice), QString());
        return {};
    }
    // The samples are copied as raw bytes, two per sample, which is the layout rendered promises.
    return QByteArray(reinterpret_cast<const char *>(rendering.samples.data()),
                      static_cast<qsizetype>(rendering.samples.size() * sizeof(qint16)));
}

void SpeechWorker::render(quint64 id, const QString &text, ui::Voice voice, const QLocale &system,
                          std::optional<ui::Sound> before, const QString &recording)
{
    if (!isLatest(id))
        return;
    // A recorded name needs no espeak-ng; it plays at the rate a spoken one would.
    int sampleRate = m_started ? EspeakEngine::instance().sampleRate() : FallbackSampleRate;
    QByteArray word = recording.isEmpty() ? QByteArray() : recordedWord(recording, sampleRate);
    if (word.isEmpty()) {
        // A sound plays without espeak-ng too, at the rate a word would have.
        const bool speaking = startEngine();
        // The rate is read again because startEngine may have just started the engine.
        sampleRate = speaking ? EspeakEngine::instance().sampleRate() : FallbackSampleRate;
        if (speaking && !text.isEmpty())
            word = renderWord(id, text, voice, system);
    }
    QByteArray samples;
    if (before) {
        samples = feedbackSound(*before, sampleRate).samples;
        if (!word.isEmpty())
            samples.append(QByteArray(qsizetype(sampleRate) * FeedbackGapMilliseconds / 1000 * 2, '\0'));
    }
    samples.append(word);
    // The id is checked again because a newer request may have come while rendering. Nothing is
    // emitted when neither a sound nor a word was made.
    if (samples.isEmpty() || !isLatest(id))
        return;
    Q_EMIT rendered(id, samples, sampleRate);
}

void SpeechWorker::renderRecording(quint64 id, const QByteArray &wav)
{
    if (!isLatest(id))
        return;
    // The engine's rate is used only if it has already started; a new recording never starts
    // espeak-ng.
    const int sampleRate = m_started ? EspeakEngine::instance().sampleRate() : FallbackSampleRate;
    const QByteArray samples = recordedWord(wav, sampleRate, QStringLiteral("the new recording"));
    if (!samples.isEmpty() && isLatest(id))
        Q_EMIT rendered(id, samples, sampleRate);
}

} // namespace speech

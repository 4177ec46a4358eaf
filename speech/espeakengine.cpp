/*
 * Runs libespeak-ng as one engine for the whole process, with one mutex around every call into it,
 * and renders text into memory rather than to a sound device. start() initialises espeak-ng once
 * in synchronous mode and installs collect() as its synthesis callback; a nonzero m_sampleRate
 * marks that it has started. languages() and render() give empty results until a start has
 * succeeded. render() changes the voice only when the language differs from the last one, then
 * espeak_Synth hands chunks of samples to collect(), which finds the Rendering through the user
 * data and asks the cancel function after each chunk.
 */
#include "speech/espeakengine.h"

#include <espeak-ng/espeak_ng.h>
#include <espeak-ng/speak_lib.h>

#include <cstring>

namespace speech {

namespace {

// Handed to espeak_Synth as user data; its pointers lead to locals of render() and are used only
// while that call runs.
struct Collector {
    EspeakEngine::Rendering *rendering;
    const std::function<bool()> *cancelled;
};

// Returns 0 to let synthesis go on and 1 to stop it; cancellation is asked once per chunk, so it
// takes effect at the next chunk.
int collect(short *samples, int count, espeak_EVENT *events)
{
    // Every event of the list carries the user data handed to espeak_Synth.
    auto *collector = static_cast<Collector *>(events ? events->user_data : nullptr);
    // With no user data there is nowhere to put the samples; synthesis goes on.
    if (!collector)
        return 0;
    if (samples && count > 0)
        collector->rendering->samples.insert(collector->rendering->samples.end(), samples, samples + count);
    if ((*collector->cancelled)()) {
        collector->rendering->cancelled = true;
        return 1; // asks espeak-ng to stop this text
    }
    return 0;
}

} // namespace

EspeakEngine &EspeakEngine::instance()
{
    // Never destroyed, see the class comment.
    static auto *engine = new EspeakEngine;
    return *engine;
}

bool EspeakEngine::start(QString *error)
{
    const QMutexLocker locker(&m_mutex);
    // A failed start leaves m_sampleRate at 0, so the next call tries again.
    if (m_sampleRate > 0)
        return true;
    // What espeak_Initialize() does, minus printing the error itself and
    // ending the whole program when the data is missing.
    espeak_ng_InitializePath(nullptr);
    espeak_ng_ERROR_CONTEXT context = nullptr;
    espeak_ng_STATUS status = espeak_ng_Initialize(&context);
    if (status == ENS_OK)
        status = espeak_ng_InitializeOutput(ENOUTPUT_MODE_SYNCHRONOUS, 0, nullptr);
    if (status != ENS_OK) {
        char message[512] = {};
        espeak_ng_GetStatusCodeMessage(status, message, sizeof message);
        // The message is copied out before the context is freed.
        espeak_ng_ClearErrorContext(&context);
        if (error)
            *error = QStringLiteral("espeak-ng could not start: %1").arg(QString::fromLocal8Bit(message));
        return false;
    }
    espeak_SetSynthCallback(collect);
    // A rate of 0 makes start() return false with no reason written to error.
    m_sampleRate = espeak_ng_GetSampleRate();
    return m_sampleRate > 0;
}

int EspeakEngine::sampleRate() const
{
    const QMutexLocker locker(&m_mutex);
    return m_sampleRate;
}

QStringList EspeakEngine::languages() const
{
    const QMutexLocker locker(&m_mutex);
    QStringList result;
    if (m_sampleRate <= 0)
        return result;
    for (const espeak_VOICE *const *voice = espeak_ListVoices(nullptr); voice && *voice; ++voice) {
        // A priority byte, then the name, for each language; a zero byte ends them.
        for (const char *entry = (*voice)->languages; entry && entry[0] != 0; entry += std::strlen(entry + 1) + 2)
            result.append(QString::fromUtf8(entry + 1));
    }
    // Several voices can name the same language.
    result.removeDuplicates();
    return result;
}

EspeakEngine::Rendering EspeakEngine::render(const QString &language, const QString &text,
                                             const std::function<bool()> &cancelled)
{
    const QMutexLocker locker(&m_mutex);
    Rendering rendering;
    if (m_sampleRate <= 0)
        return rendering;
    // An unknown name returns with voiceFound false and m_voice unchanged, so the next call tries
    // it again.
    if (language != m_voice) {
        const QByteArray name = language.toUtf8();
        if (espeak_SetVoiceByName(name.constData()) != EE_OK)
            return rendering;
        m_voice = language;
    }
    rendering.voiceFound = true;
    // Empty text counts as found, with no samples and no call to espeak-ng.
    if (text.isEmpty())
        return rendering;
    Collector collector{&rendering, &cancelled};
    const QByteArray utf8 = text.toUtf8();
    // The size counts the terminating zero of the UTF-8 bytes.
    const espeak_ERROR result = espeak_Synth(utf8.constData(), static_cast<size_t>(utf8.size()) + 1, 0, POS_CHARACTER,
                                             0, espeakCHARS_UTF8, nullptr, &collector);
    // A caller gets either every sample of the text or none; the cancelled flag tells a cancelled
    // rendering from a failed one.
    if (result != EE_OK || rendering.cancelled)
        rendering.samples.clear();
    return rendering;
}

} // namespace speech

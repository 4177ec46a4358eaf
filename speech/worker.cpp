#include "speech/worker.h"

#include "speech/espeakengine.h"
#include "speech/problems.h"
#include "speech/voices.h"

namespace speech {

SpeechWorker::SpeechWorker(std::shared_ptr<const std::atomic<quint64>> latest)
    : m_latest(std::move(latest))
{
}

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

void SpeechWorker::render(quint64 id, const QString &text, ui::Voice voice, const QLocale &system)
{
    if (!isLatest(id) || m_failed)
        return;
    EspeakEngine &engine = EspeakEngine::instance();
    if (!m_started) {
        QString error;
        if (!engine.start(&error)) {
            m_failed = true;
            reportProblem(error);
            return;
        }
        m_started = true;
        m_languages = engine.languages();
    }
    const QString language = languageFor(voice, system);
    if (language.isEmpty())
        return;
    const EspeakEngine::Rendering rendering = engine.render(language, text, [this, id] { return !isLatest(id); });
    if (!rendering.voiceFound) {
        reportProblem(QStringLiteral("espeak-ng could not load the voice %1").arg(language));
        m_chosen.insert(static_cast<int>(voice), QString());
        return;
    }
    if (rendering.samples.empty() || !isLatest(id))
        return;
    const QByteArray bytes(reinterpret_cast<const char *>(rendering.samples.data()),
                           static_cast<qsizetype>(rendering.samples.size() * sizeof(qint16)));
    Q_EMIT rendered(id, bytes, engine.sampleRate());
}

} // namespace speech

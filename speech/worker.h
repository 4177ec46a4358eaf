#pragma once

#include "ui/speaker.h"

#include <QByteArray>
#include <QHash>
#include <QLocale>
#include <QObject>

#include <atomic>
#include <memory>
#include <optional>

namespace speech {

// Lives on the speech thread: starts espeak-ng on the first word and renders
// each word into memory, after the sound asked to come before it. A request
// that is no longer the latest is dropped, also halfway through.
class SpeechWorker : public QObject {
    Q_OBJECT
public:
    explicit SpeechWorker(std::shared_ptr<const std::atomic<quint64>> latest);

    // text may be empty when only the sound is asked for. A recording that
    // plays takes the place of the spoken text.
    void render(quint64 id, const QString &text, ui::Voice voice, const QLocale &system,
                std::optional<ui::Sound> before = std::nullopt, const QString &recording = {});
    // A take not kept yet, from its WAVE bytes.
    void renderRecording(quint64 id, const QByteArray &wav);

    // The rate of the sounds when espeak-ng cannot say what its own is.
    static constexpr int FallbackSampleRate = 22050;

Q_SIGNALS:
    // 16-bit mono samples.
    void rendered(quint64 id, const QByteArray &samples, int sampleRate);

private:
    bool isLatest(quint64 id) const { return m_latest->load() == id; }
    bool startEngine();
    QString languageFor(ui::Voice voice, const QLocale &system);
    QByteArray renderWord(quint64 id, const QString &text, ui::Voice voice, const QLocale &system);

    std::shared_ptr<const std::atomic<quint64>> m_latest;
    bool m_started = false;
    bool m_failed = false;
    QStringList m_languages;
    QHash<int, QString> m_chosen; // by ui::Voice
};

} // namespace speech

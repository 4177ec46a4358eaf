#pragma once

#include <QMutex>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace speech {

// libespeak-ng in this process, rendering into memory. espeak-ng keeps
// global state, so there is one engine, shared by every thread that speaks.
// It stays loaded until the process ends: espeak_Terminate() hangs in this
// espeak-ng after a synchronous start, waiting for a thread that never ran.
class EspeakEngine {
public:
    static EspeakEngine &instance();

    // Loads espeak-ng's data on the first call; false, with the reason,
    // when it cannot.
    bool start(QString *error);
    int sampleRate() const;
    // Every language espeak-ng has a voice for ("en-us", "it", ...).
    QStringList languages() const;

    struct Rendering {
        std::vector<qint16> samples; // 16-bit mono at sampleRate()
        bool voiceFound = false;
        bool cancelled = false;
    };
    // Stops early, with no samples, once cancelled() turns true.
    Rendering render(const QString &language, const QString &text, const std::function<bool()> &cancelled);

private:
    EspeakEngine() = default;

    mutable QMutex m_mutex;
    int m_sampleRate = 0;
    QString m_voice;
};

} // namespace speech

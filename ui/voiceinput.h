#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QString>

#include <functional>

namespace ui {

// A word recorded from the microphone.
struct Take {
    QByteArray wav;     // a WAVE file's bytes; empty when nothing is kept
    double seconds = 0; // the kept word's length
    QString problem;    // why nothing is kept, for the parent to read
    bool unavailable = false; // no microphone, or it cannot be opened: recording is off
};

// Records one word at a time from the desktop's microphone; nothing waits
// for the sound system. Every answer comes back on the thread that asked,
// through the listener.
class VoiceInput {
public:
    static constexpr int LongestMilliseconds = 5000;

    struct Listener {
        std::function<void(const QString &whyNot)> checked; // empty: recording can start
        std::function<void(float level)> level;              // 0 to 1, a few dozen times a second
        std::function<void(const Take &take)> finished;
    };

    virtual ~VoiceInput() = default;
    virtual void setListener(Listener listener) = 0;
    // Looks for a microphone; answered by checked().
    virtual void check() = 0;
    // Records until stop() or for LongestMilliseconds; answered by finished().
    virtual void start() = 0;
    virtual void stop() = 0;
};

} // namespace ui

Q_DECLARE_METATYPE(ui::Take)

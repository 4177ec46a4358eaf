#pragma once

#include <QByteArray>
#include <QString>

namespace ui {

// Whose voice reads a name: one per language of the names.
enum class Voice { English, Italian, RiverPlate, Extra };

// The short sounds that answer the child: a right answer, a wrong one, and
// the end of a game.
enum class Sound { Right, Wrong, GameWon };

// Reads names aloud and plays the answers' sounds. No call waits for the
// sound; each cuts off whatever is playing. recording: a WAVE file of the
// name in a parent's own voice, played in place of the synthetic voice when
// it is there and plays; empty or missing, the name is read.
class Speaker {
public:
    virtual ~Speaker() = default;
    virtual void say(const QString &text, Voice voice, const QString &recording = {}) = 0;
    // The sound, and then, when text is not empty, that name read in the voice.
    virtual void play(Sound sound, const QString &text, Voice voice, const QString &recording = {}) = 0;
    // A name just recorded and not kept yet: a WAVE file's bytes.
    virtual void playRecording(const QByteArray &wav) = 0;
    virtual void stop() = 0;
};

} // namespace ui

#pragma once

#include <QString>

namespace ui {

// Whose voice reads a name: one per language of the names.
enum class Voice { English, Italian, RiverPlate, Extra };

// Reads names aloud. Neither call waits for the sound; a new word cuts off
// the one playing.
class Speaker {
public:
    virtual ~Speaker() = default;
    virtual void say(const QString &text, Voice voice) = 0;
    virtual void stop() = 0;
};

} // namespace ui

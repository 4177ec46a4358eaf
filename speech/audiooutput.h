#pragma once

#include <QAudioDevice>

namespace speech {

// The desktop's sound output and input; a null device when there is none. Qt's
// PulseAudio engine, which this starts on the first call, would add its
// own lines on standard error about a missing or lost server, at once and
// each time it tries again: they are left out, and the caller says once
// what that means for the player.
QAudioDevice defaultAudioOutput();
QAudioDevice defaultAudioInput();

} // namespace speech

#pragma once

#include <QAudioDevice>

namespace speech {

// The desktop's sound output and input; a null device when there is none.
// Qt's PulseAudio engine, which the first call starts, would add its own line
// on standard error when it finds no server.
QAudioDevice defaultAudioOutput();
QAudioDevice defaultAudioInput();

} // namespace speech

#pragma once

#include <QAudioDevice>

namespace speech {

// The desktop's sound output; a null device when there is none. Qt's
// PulseAudio engine, which this starts on the first call, would add its
// own line on standard error when it finds no server.
QAudioDevice defaultAudioOutput();

} // namespace speech

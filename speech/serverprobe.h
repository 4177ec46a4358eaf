#pragma once

#include <chrono>

namespace speech {

enum class SoundServer {
    Answers,
    Missing, // none to reach, or it refused us
    Silent,  // reached, but it did not answer in time: stopped, or hung
};

// Asks the PulseAudio server that Qt's sound output would use (PULSE_SERVER,
// or the desktop's) for its name on a connection of our own, waiting at
// most `patience`. Qt 6.4's output waits without end for a stream that
// fails while it opens, which a server that does not answer makes it do:
// the output is opened only after the server has just answered. A quarter
// to half a millisecond when it answers.
SoundServer probeSoundServer(std::chrono::milliseconds patience);

} // namespace speech

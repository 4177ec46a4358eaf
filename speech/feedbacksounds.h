#pragma once

#include "speech/pcm.h"
#include "ui/speaker.h"

namespace speech {

// The loudest sample of every sound below, as a share of full scale
// (-14 dBFS): well under a spoken name, which espeak-ng peaks at a third to
// two thirds of full scale, and softer on average too.
constexpr double FeedbackPeak = 0.2;
// Between a sound and the name that follows it.
constexpr int FeedbackGapMilliseconds = 80;

// Soft tones made in the program, mono at the given rate: a rising pair of
// bell-like notes for a right answer, a low falling pair for a wrong one,
// and a rising four-note chord, broken, for the end of a game. Each note
// fades in and dies away, so no sound starts or ends with a click.
Pcm feedbackSound(ui::Sound sound, int sampleRate);

} // namespace speech

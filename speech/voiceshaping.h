#pragma once

#include "speech/wav.h"

#include <QByteArrayView>

class QAudioFormat;

namespace speech {

// espeak-ng's own level, measured over the sixty built-in names in the three
// languages at its 22050 Hz: the RMS of the sounding part (10 ms windows above
// -40 dBFS) has a median of 3171 (range 2374 to 4545), the peak a median of
// 19394 (11745 to 28619). A recorded word is brought to the same RMS, and its
// peak kept below espeak's loudest.
constexpr double TargetRms = 3200;
constexpr double PeakLimit = 24000;
// The rate espeak-ng renders at: recorded voices are kept at it, so that both
// go to the same output alike.
constexpr int VoiceSampleRate = 22050;

struct Shaped {
    MonoPcm pcm;            // empty when the recording held no word
    double gainDb = 0;  // what the loudness change amounted to
};

// Cuts the silence at both ends of a recording (with a little room around
// the word and a short fade, so that no click is heard) and brings it to
// espeak-ng's loudness. A recording with nothing louder than a quiet room
// comes back empty.
Shaped shapeRecording(const MonoPcm &recorded);

// The same word at another rate (linear interpolation: enough for speech).
MonoPcm resampled(const MonoPcm &pcm, int sampleRate);

// Samples in the format an audio input delivered, mixed to 16-bit mono;
// the format's rate is kept.
void appendMono(QByteArrayView bytes, const QAudioFormat &format, std::vector<qint16> &into);

// The loudest sample of a piece, from 0 to 1: the level meter's value.
float peakLevel(const qint16 *samples, qsizetype count);

} // namespace speech

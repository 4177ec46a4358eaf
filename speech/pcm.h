#pragma once

#include <QByteArray>

namespace speech {

// A sound in memory: interleaved 16-bit samples, as espeak-ng renders a
// word, as the program makes its own sounds, and as a recording is read.
struct Pcm {
    QByteArray samples;
    int sampleRate = 0;
    int channels = 1;

    qint64 frames() const { return channels > 0 ? samples.size() / qint64(2 * channels) : 0; }
    qint64 milliseconds() const { return sampleRate > 0 ? frames() * 1000 / sampleRate : 0; }
    bool sameFormat(const Pcm &other) const
    {
        return sampleRate == other.sampleRate && channels == other.channels;
    }
};

} // namespace speech

#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>
#include <vector>

namespace speech {

// A word of sound as recorded and kept: 16-bit mono samples.
struct MonoPcm {
    std::vector<qint16> samples;
    int sampleRate = 0;

    double seconds() const { return sampleRate > 0 ? double(samples.size()) / sampleRate : 0; }
};

// Recorded voices are kept as RIFF WAVE files of plain PCM: Qt Multimedia on
// Debian plays nothing else without extra plugins, every sound program reads
// and writes them, and the format is simple enough to write and read here
// without a decoder.
QByteArray encodeWav(const MonoPcm &pcm);

// Reads the WAVE files that sound programs write: integer PCM of 8, 16, 24
// or 32 bits and 32-bit float, any number of channels (mixed down to one),
// any rate from 8 to 192 kHz. At most maxSeconds are read; a file cut off
// short keeps what it has. Anything else: nothing, with the reason.
std::optional<MonoPcm> decodeWav(QByteArrayView bytes, QString *error, double maxSeconds = 30);

} // namespace speech

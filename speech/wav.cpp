/*
 * Writes and reads WAVE files. encodeWav lays a 44-byte header for 16-bit mono PCM before the
 * samples, all little-endian. decodeWav walks the RIFF chunks from offset 12, reads the format
 * chunk with readFormat, and turns the first data chunk after it into 16-bit mono with sampleAt,
 * averaging channels and keeping at most maxSeconds. A data chunk before any format chunk, an
 * unsupported format, or no sound at all gives no result and an error text.
 */
#include "speech/wav.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace speech {

namespace {

// Format tags of the fmt chunk; an extensible file keeps its real tag at the start of its
// sub-format.
constexpr quint16 FormatPcm = 1;
constexpr quint16 FormatFloat = 3;
constexpr quint16 FormatExtensible = 0xfffe;
constexpr int MaxChannels = 16;

void put32(QByteArray &bytes, quint32 value)
{
    char raw[4];
    qToLittleEndian(value, raw);
    bytes.append(raw, 4);
}

void put16(QByteArray &bytes, quint16 value)
{
    char raw[2];
    qToLittleEndian(value, raw);
    bytes.append(raw, 2);
}

quint16 get16(const char *at)
{
    return qFromLittleEndian<quint16>(at);
}

quint32 get32(const char *at)
{
    return qFromLittleEndian<quint32>(at);
}

// What the fmt chunk says; blockAlign is the bytes of one frame over all channels.
struct Format {
    quint16 tag = 0;
    int channels = 0;
    int sampleRate = 0;
    int bits = 0;
    int blockAlign = 0;
};

// One sample of one channel, from -1 to 1.
double sampleAt(const Format &format, const char *at)
{
    // readFormat admits float only at 32 bits.
    if (format.tag == FormatFloat) {
        float value = 0;
        const quint32 raw = get32(at);
        std::memcpy(&value, &raw, sizeof value);
        return std::isfinite(value) ? std::clamp(double(value), -1.0, 1.0) : 0.0;
    }
    switch (format.bits) {
    case 8:
        return (double(static_cast<unsigned char>(*at)) - 128) / 128; // 8-bit WAVE is unsigned
    case 16:
        return double(qint16(get16(at))) / 32768;
    case 24: {
        // The three bytes fill the top of a 32-bit word, so the sign comes from the last byte and
        // the 32-bit divisor fits: bytes 00 00 40 give 0x40000000, that is 0.5.
        const qint32 value = qint32(quint32(static_cast<unsigned char>(at[0])) << 8
                                    | quint32(static_cast<unsigned char>(at[1])) << 16
                                    | quint32(static_cast<unsigned char>(at[2])) << 24);
        return double(value) / 2147483648.0;
    }
    default:
        // Only 32-bit integer samples reach here.
        return double(qint32(get32(at))) / 2147483648.0;
    }
}

bool readFormat(QByteArrayView chunk, Format *format, QString *error)
{
    // The fixed part of fmt is 16 bytes: tag, channels, rate, byte rate (unused here), block align
    // and bits.
    if (chunk.size() < 16) {
        *error = QStringLiteral("damaged sound file");
        return false;
    }
    const char *data = chunk.data();
    format->tag = get16(data);
    format->channels = get16(data + 2);
    // Capped so that the conversion to int cannot go negative; anything that large fails the range
    // check below.
    format->sampleRate = int(std::min<quint32>(get32(data + 4), 1u << 30));
    format->blockAlign = get16(data + 12);
    format->bits = get16(data + 14);
    if (format->tag == FormatExtensible && chunk.size() >= 26)
        format->tag = get16(data + 24); // the first two bytes of the sub-format's GUID
    const bool integer = format->tag == FormatPcm
                         && (format->bits == 8 || format->bits == 16 || format->bits == 24 || format->bits == 32);
    const bool floating = format->tag == FormatFloat && format->bits == 32;
    if (!integer && !floating) {
        *error = QStringLiteral("a kind of sound file this program cannot play (compressed or unusual samples)");
        return false;
    }
    // blockAlign must match exactly, e.g. 4 for 16-bit stereo; this also keeps it at least 1 for
    // the division in decodeWav.
    if (format->channels < 1 || format->channels > MaxChannels || format->sampleRate < 8000
        || format->sampleRate > 192000 || format->blockAlign != format->channels * format->bits / 8) {
        *error = QStringLiteral("damaged sound file");
        return false;
    }
    return true;
}

} // namespace

QByteArray encodeWav(const MonoPcm &pcm)
{
    // Two bytes per sample: 22050 samples are 44100 bytes.
    const auto dataBytes = quint32(pcm.samples.size() * sizeof(qint16));
    QByteArray bytes;
    bytes.reserve(44 + qsizetype(dataBytes));
    bytes.append("RIFF", 4);
    // The RIFF length excludes its own 8 bytes: 36 more header bytes plus the data.
    put32(bytes, 36 + dataBytes);
    bytes.append("WAVEfmt ", 8);
    put32(bytes, 16);
    put16(bytes, FormatPcm);
    put16(bytes, 1);
    put32(bytes, quint32(pcm.sampleRate));
    // Byte rate and then block align for one 16-bit channel: 22050 Hz gives 44100 bytes a second.
    put32(bytes, quint32(pcm.sampleRate) * 2);
    put16(bytes, 2);
    put16(bytes, 16);
    bytes.append("data", 4);
    put32(bytes, dataBytes);
    for (qint16 sample : pcm.samples)
        put16(bytes, quint16(sample));
    return bytes;
}

std::optional<MonoPcm> decodeWav(QByteArrayView bytes, QString *error, double maxSeconds)
{
    // A null error is allowed; messages then go to a local string.
    QString ignored;
    if (!error)
        error = &ignored;
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
        *error = QStringLiteral("not a WAVE sound file");
        return std::nullopt;
    }
    Format format;
    bool haveFormat = false;
    qsizetype at = 12;
    while (at + 8 <= bytes.size()) {
        const QByteArrayView id = bytes.sliced(at, 4);
        // Each chunk is a 4-byte id and a 4-byte unsigned length, then its body.
        const qsizetype declared = get32(bytes.data() + at + 4);
        at += 8;
        // A recorder stopped short leaves the length it meant to write.
        const qsizetype size = std::min(declared, bytes.size() - at);
        const QByteArrayView chunk = bytes.sliced(at, size);
        if (id == QByteArrayView("fmt ")) {
            if (!readFormat(chunk, &format, error))
                return std::nullopt;
            haveFormat = true;
        } else if (id == QByteArrayView("data")) {
            if (!haveFormat) {
                *error = QStringLiteral("damaged sound file");
                return std::nullopt;
            }
            MonoPcm pcm;
            pcm.sampleRate = format.sampleRate;
            // Whole frames only, at most maxSeconds of them: 10 seconds at 44100 Hz is 441000
            // frames.
            const qsizetype frames = std::min<qsizetype>(chunk.size() / format.blockAlign,
                                                         qsizetype(maxSeconds * format.sampleRate));
            pcm.samples.reserve(size_t(frames));
            const int width = format.bits / 8;
            for (qsizetype frame = 0; frame < frames; ++frame) {
                const char *first = chunk.data() + frame * format.blockAlign;
                double sum = 0;
                for (int channel = 0; channel < format.channels; ++channel)
                    sum += sampleAt(format, first + channel * width);
                const double mixed = std::round(sum / format.channels * 32768);
                pcm.samples.push_back(qint16(std::clamp(mixed, -32768.0, 32767.0)));
            }
            // An empty data chunk, or a maxSeconds of 0, leaves nothing to play.
            if (pcm.samples.empty()) {
                *error = QStringLiteral("the sound file holds no sound");
                return std::nullopt;
            }
            return pcm;
        }
        // A chunk of odd size is followed by a pad byte: a 7-byte chunk moves at by 8.
        at += size + (size & 1); // chunks start on even bytes
    }
    *error = haveFormat ? QStringLiteral("the sound file holds no sound") : QStringLiteral("damaged sound file");
    return std::nullopt;
}

} // namespace speech

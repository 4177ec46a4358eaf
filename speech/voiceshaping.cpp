/*
 * Turns what a microphone delivered into a word ready to play. appendMono mixes the input's bytes
 * to 16-bit mono, resampled moves them to another rate, and shapeRecording trims and levels the
 * result; the recording worker calls them in that order, and peakLevel feeds its meter.
 * shapeRecording works on 10 ms windows: it measures each window's RMS, derives a threshold from
 * the room's noise and the loudest window, keeps the span from the first to the last loud window
 * plus some room, and scales it with fades at both ends.
 */
#include "speech/voiceshaping.h"

#include <QAudioFormat>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace speech {

namespace {

// Below -42 dBFS a 10 ms piece is a quiet room, not a voice.
constexpr double SilentRms = 260;
// A word lasts longer than a knock on the table.
constexpr int ShortestWordMs = 60;
// Room left before and after the word: soft beginnings and endings ("f",
// "s", a fading vowel) are quieter than the threshold.
constexpr int LeadMs = 40;
constexpr int TailMs = 120;
// A linear ramp at each end; at 22050 Hz this is 220 samples.
constexpr int FadeMs = 10;
// A whisper far from the microphone is not raised into a roar of noise.
constexpr double MaxGain = 100; // 40 dB

// Sums the squares in double, so a window of full-scale samples cannot overflow; an empty window
// gives 0.
double windowRms(const qint16 *samples, qsizetype count)
{
    double sum = 0;
    for (qsizetype i = 0; i < count; ++i)
        sum += double(samples[i]) * samples[i];
    return count > 0 ? std::sqrt(sum / double(count)) : 0;
}

} // namespace

Shaped shapeRecording(const MonoPcm &recorded)
{
    Shaped shaped;
    const std::vector<qint16> &in = recorded.samples;
    // Ten milliseconds per window: 220 samples at 22050 Hz. A trailing part shorter than one
    // window is not measured.
    const int window = std::max(1, recorded.sampleRate / 100);
    const qsizetype windows = qsizetype(in.size()) / window;
    if (windows == 0)
        return shaped;
    std::vector<double> rms(size_t(windows), 0.0);
    for (qsizetype w = 0; w < windows; ++w)
        rms[size_t(w)] = windowRms(in.data() + w * window, window);

    const double loudest = *std::max_element(rms.begin(), rms.end());
    if (loudest < SilentRms)
        return shaped;
    // The room's own noise: the quieter pieces. A recording that sounds from
    // end to end has no quiet piece, and is all word.
    std::vector<double> sorted = rms;
    // Finds the tenth-percentile window without a full sort: with 100 windows, the value at index
    // 10.
    std::nth_element(sorted.begin(), sorted.begin() + windows / 10, sorted.end());
    const double noise = sorted[size_t(windows / 10)];
    // With noise 100 and loudest 8000 this is max(260, 400, 240) = 400; with noise 1000 and
    // loudest 3000, max(260, 750, 90) = 750.
    const double threshold = std::max({SilentRms, std::min(noise * 4, loudest / 4), loudest * 0.03});

    qsizetype first = -1;
    qsizetype last = -1;
    qsizetype voiced = 0;
    double voicedSum = 0;
    // Quiet gaps between the first and last loud windows stay in the word; only loud windows count
    // towards voiced and its energy.
    for (qsizetype w = 0; w < windows; ++w) {
        if (rms[size_t(w)] < threshold)
            continue;
        if (first < 0)
            first = w;
        last = w;
        ++voiced;
        voicedSum += rms[size_t(w)] * rms[size_t(w)];
    }
    // Each window is 10 ms, so fewer than six loud windows in all, even if scattered, give an
    // empty result.
    if (voiced * 10 < ShortestWordMs)
        return shaped;
    // The word's soft edges, then a little room.
    while (first > 0 && rms[size_t(first - 1)] >= threshold / 2)
        --first;
    // Windows added at either edge here widen the span but do not enter voicedSum.
    while (last + 1 < windows && rms[size_t(last + 1)] >= threshold / 2)
        ++last;
    // In samples: at 22050 Hz with first = 50, 50 × 220 − 882 = 10118; the tail adds 2646 samples.
    const qsizetype begin = std::max<qsizetype>(0, first * window - qsizetype(recorded.sampleRate) * LeadMs / 1000);
    const qsizetype end = std::min<qsizetype>(qsizetype(in.size()),
                                              (last + 1) * window + qsizetype(recorded.sampleRate) * TailMs / 1000);

    int peak = 0;
    for (qsizetype i = begin; i < end; ++i)
        peak = std::max(peak, std::abs(int(in[size_t(i)])));
    const double voicedRms = std::sqrt(voicedSum / double(voiced));
    // voicedRms 800 gives a gain of 4; a peak of 9000 then lowers it to 24000 / 9000 ≈ 2.67.
    double gain = std::min(TargetRms / voicedRms, MaxGain);
    if (peak > 0)
        gain = std::min(gain, PeakLimit / peak);

    shaped.pcm.sampleRate = recorded.sampleRate;
    shaped.pcm.samples.reserve(size_t(end - begin));
    const qsizetype fade = std::max<qsizetype>(1, qsizetype(recorded.sampleRate) * FadeMs / 1000);
    for (qsizetype i = begin; i < end; ++i) {
        // fromEdge is the distance to the nearer end, so both the first and the last sample become
        // 0.
        const qsizetype fromEdge = std::min(i - begin, end - 1 - i);
        const double ramp = fromEdge < fade ? double(fromEdge) / double(fade) : 1.0;
        const double value = std::round(in[size_t(i)] * gain * ramp);
        shaped.pcm.samples.push_back(qint16(std::clamp(value, -32768.0, 32767.0)));
    }
    // A gain of 4 is reported as about 12 dB.
    shaped.gainDb = 20 * std::log10(gain);
    return shaped;
}

MonoPcm resampled(const MonoPcm &pcm, int sampleRate)
{
    // Returned unchanged when the rate already matches, the source rate is not positive, or there
    // are no samples.
    if (pcm.sampleRate == sampleRate || pcm.sampleRate <= 0 || pcm.samples.empty())
        return pcm;
    MonoPcm out;
    out.sampleRate = sampleRate;
    // 48000 samples at 48000 Hz become 22050 at 22050 Hz, each step 2.177 source samples.
    const auto count = qsizetype(double(pcm.samples.size()) * sampleRate / pcm.sampleRate);
    out.samples.reserve(size_t(count));
    const double step = double(pcm.sampleRate) / sampleRate;
    const auto lastIndex = qsizetype(pcm.samples.size()) - 1;
    for (qsizetype i = 0; i < count; ++i) {
        const double position = double(i) * step;
        const auto left = std::min(qsizetype(position), lastIndex);
        // Both neighbours are held to the last sample, so positions past it repeat that sample.
        const auto right = std::min(left + 1, lastIndex);
        const double part = position - double(left);
        // A position of 2.5 weighs samples 2 and 3 by half each.
        const double value = pcm.samples[size_t(left)] * (1 - part) + pcm.samples[size_t(right)] * part;
        out.samples.push_back(qint16(std::lround(value)));
    }
    return out;
}

void appendMono(QByteArrayView bytes, const QAudioFormat &format, std::vector<qint16> &into)
{
    const int channels = std::max(1, format.channelCount());
    const int width = format.bytesPerSample();
    // A format with no sample width adds nothing.
    if (width <= 0)
        return;
    const qsizetype frames = bytes.size() / (qsizetype(width) * channels);
    into.reserve(into.size() + size_t(frames));
    for (qsizetype frame = 0; frame < frames; ++frame) {
        const char *at = bytes.data() + frame * width * channels;
        double sum = 0;
        for (int channel = 0; channel < channels; ++channel, at += width) {
            switch (format.sampleFormat()) {
            case QAudioFormat::UInt8:
                // Every channel is brought to −1..1 before mixing; 8-bit samples are unsigned
                // around 128.
                sum += (double(static_cast<unsigned char>(*at)) - 128) / 128;
                break;
            case QAudioFormat::Int16: {
                qint16 value = 0;
                std::memcpy(&value, at, sizeof value);
                sum += double(value) / 32768;
                break;
            }
            case QAudioFormat::Int32: {
                qint32 value = 0;
                std::memcpy(&value, at, sizeof value);
                sum += double(value) / 2147483648.0;
                break;
            }
            case QAudioFormat::Float: {
                float value = 0;
                std::memcpy(&value, at, sizeof value);
                // NaN or infinite float samples count as silence.
                sum += std::isfinite(value) ? std::clamp(double(value), -1.0, 1.0) : 0.0;
                break;
            }
            // An unknown sample format contributes 0 for that channel.
            default:
                break;
            }
        }
        // Channels are averaged: stereo 0.5 and −0.1 give 0.2, which becomes 6554.
        const double mixed = std::round(sum / channels * 32768);
        into.push_back(qint16(std::clamp(mixed, -32768.0, 32767.0)));
    }
}

// The meter's value: the largest magnitude over 32768, so −32768 reads 1.0 and an empty piece 0.
float peakLevel(const qint16 *samples, qsizetype count)
{
    int peak = 0;
    for (qsizetype i = 0; i < count; ++i)
        peak = std::max(peak, std::abs(int(samples[i])));
    return float(peak) / 32768.0f;
}

} // namespace speech

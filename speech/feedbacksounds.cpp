#include "speech/feedbacksounds.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace speech {

namespace {

struct Note {
    double hertz;
    double startSeconds;
    double lengthSeconds;
    double loudness; // relative to the other notes of the sound
};

constexpr double AttackSeconds = 0.012;
constexpr double ReleaseSeconds = 0.03;

std::vector<Note> notesOf(ui::Sound sound)
{
    switch (sound) {
    case ui::Sound::Right: // G5 then C6
        return {{783.99, 0.0, 0.16, 0.8}, {1046.50, 0.11, 0.3, 1.0}};
    case ui::Sound::Wrong: // G4 then E4, rounder and slower
        return {{392.00, 0.0, 0.22, 1.0}, {329.63, 0.18, 0.3, 0.9}};
    case ui::Sound::GameWon: // C5 E5 G5 C6, the last held
        return {{523.25, 0.0, 0.3, 0.8},
                {659.26, 0.12, 0.3, 0.8},
                {783.99, 0.24, 0.3, 0.85},
                {1046.50, 0.36, 0.6, 1.0}};
    }
    return {};
}

// Rises over the attack, dies away like a struck bell, and reaches silence
// at the note's end.
double envelope(double t, double length)
{
    if (t < 0 || t >= length)
        return 0;
    const double attack = std::min(1.0, t / AttackSeconds);
    const double decay = std::exp(-3.0 * t / length);
    const double release = std::min(1.0, (length - t) / ReleaseSeconds);
    return attack * attack * decay * release;
}

} // namespace

Pcm feedbackSound(ui::Sound sound, int sampleRate)
{
    const std::vector<Note> notes = notesOf(sound);
    double seconds = 0;
    for (const Note &note : notes)
        seconds = std::max(seconds, note.startSeconds + note.lengthSeconds);
    std::vector<double> mix(static_cast<size_t>(std::ceil(seconds * sampleRate)), 0.0);
    for (const Note &note : notes) {
        for (size_t i = 0; i < mix.size(); ++i) {
            const double t = double(i) / sampleRate - note.startSeconds;
            const double level = envelope(t, note.lengthSeconds);
            if (level == 0)
                continue;
            const double phase = 2 * std::numbers::pi * note.hertz * t;
            // A little of the octave above makes a sine sound less like a test tone.
            mix[i] += note.loudness * level * (std::sin(phase) + 0.15 * std::sin(2 * phase));
        }
    }
    double loudest = 0;
    for (double value : mix)
        loudest = std::max(loudest, std::abs(value));
    const double scale = loudest > 0 ? FeedbackPeak * 32767 / loudest : 0;

    Pcm pcm;
    pcm.sampleRate = sampleRate;
    pcm.channels = 1;
    pcm.samples.resize(static_cast<qsizetype>(mix.size() * sizeof(qint16)));
    auto *samples = reinterpret_cast<qint16 *>(pcm.samples.data());
    for (size_t i = 0; i < mix.size(); ++i)
        samples[i] = static_cast<qint16>(std::lround(mix[i] * scale));
    return pcm;
}

} // namespace speech

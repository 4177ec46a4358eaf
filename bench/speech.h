#pragma once

#include <vector>

namespace bench {

struct SpeechTimes {
    double firstClickMs = -1;              // espeak-ng and the sound output started on the way
    std::vector<double> clickToSample;     // ms from the click's release to the output taking samples
    std::vector<double> swellWithSpeech;   // s, a right answer by double-click while its name plays
    int unheard = 0;                       // clicks whose samples never reached an output
};

// Its own window with the real speaker: needs a sound server (see
// with-sound-server.sh).
SpeechTimes timeSpeech(int runs, int answers);
// The same clicks with a recorded name for every animal: ms from the click
// to the output taking samples; unheard: clicks that never reached one.
std::vector<double> timeRecordedSpeech(int runs, int *unheard);

} // namespace bench

#pragma once

#include <map>
#include <string>
#include <vector>

namespace ui::qt {
class QuizWindow;
}

namespace bench {

// All take a shown window with a game started.

struct ShowTimes {
    std::vector<double> warm; // after the warm-up
    std::vector<double> cold; // each picture's first showing, its JPEG decoded on the way
};
// ShowAnimal, then the model brought to the widgets and the window repainted.
ShowTimes timeShowAnimal(ui::qt::QuizWindow &window, int warmUp, int runs);

struct DragTimes {
    std::vector<double> changedOnly; // the move, then the pending paint of what changed
    std::vector<double> forced;      // the move, then a repaint of the whole client area
    int cardFrames = 0;              // card paints seen during the timed moves
    int moves = 0;
};
// Selects card 1 with a real click, presses on the background and drags.
DragTimes timeDragMoves(ui::qt::QuizWindow &window, int warmUp, int runs);

struct PulseRun {
    double seconds = 0;                 // the call to PulseLabel
    int framesDuring = 0;               // paints of the card within the call
    int framesAfter = 0;                // paints of the card once the caller's sync is painted
    std::vector<double> frameOffsetsMs; // when each paint during the call began, from the call
    long residentKb = 0;                // of this process once it is over
};
PulseRun timePulse(ui::qt::QuizWindow &window);

struct IdleRun {
    double cpuMs = 0;      // user + system of the whole process, from getrusage
    double clockCpuMs = 0; // the same from CLOCK_PROCESS_CPUTIME_ID
    long minorFaults = 0;
    long majorFaults = 0;
    int events = 0;    // events the application delivered meanwhile
    int paints = 0;
    std::map<std::string, int> kinds; // events by "receiver class/event type"
    std::map<std::string, double> threads; // CPU ms by "thread name (id)"
};
IdleRun measureIdle(int milliseconds);

// Runs the event loop for a while, so that the window settles.
void settle(int milliseconds);

} // namespace bench

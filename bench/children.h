#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace bench {

struct ChildRun {
    double firstFrameMs = 0;            // spawn to the end of the first paint
    long maxRssKb = 0;                  // ru_maxrss from wait4
    long selfPeakKb = 0;                // VmHWM the child read itself
    double cpuMs = 0;                   // user + system, all threads, to the first frame
    std::map<std::string, double> marks; // milestones, ms since spawn
};

// Spawns a start-up child and waits for it; nothing on failure (with a note
// on stderr).
std::optional<ChildRun> runChild(const std::string &path);

// Spawns a child that stays after its first frame, optionally triggers the
// menu action with the given text and then clicks the widget of the given
// object name, and after settleMs reads its CPU clock from outside for runs
// periods of seconds each: nothing of the benchmark runs inside it
// meanwhile. Then ends it.
std::optional<std::vector<double>> idleChildCpuMs(const std::string &path, const std::string &action,
                                                  int settleMs, int runs, int seconds,
                                                  const std::string &click = {});

// VmHWM of this process, KiB; a spawned child's ru_maxrss can be no smaller.
long ownPeakKb();

} // namespace bench

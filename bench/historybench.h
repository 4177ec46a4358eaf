#pragma once

#include <vector>

namespace bench {

struct HistoryTimes {
    double fixtureSeconds = 0;
    int games = 0;
    int answers = 0;
    std::vector<double> recordMs;   // one answer noted and written
    std::vector<double> openColdMs; // the progress window's first opening: thumbnails decoded
    std::vector<double> openWarmMs; // later openings
};

// In a history of `games` games and `answers` answers in a folder of its own.
HistoryTimes measureHistory(int games, int answers, int recordRuns, int openRuns);

} // namespace bench

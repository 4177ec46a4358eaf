#pragma once

#include <vector>

namespace bench {

struct HistoryTimes {
    double fixtureSeconds = 0;
    int games = 0;
    int answers = 0;
    std::vector<double> recordMs;   // one answer noted and handed to the writer thread
    std::vector<double> writtenMs;  // 100 answers handed over until the writer has written them all
    std::vector<double> openColdMs; // the progress window's first opening: thumbnails decoded
    std::vector<double> openWarmMs; // later openings
    std::vector<double> quickCheckMs; // PRAGMA quick_check on the whole file, on opening it
    std::vector<double> historyOpenMs; // History::open() of the file: the check, WAL, schema version
    double fileMiB = 0;
};

// In a history of `games` games and `answers` answers in a folder of its own.
HistoryTimes measureHistory(int games, int answers, int recordRuns, int openRuns);

} // namespace bench

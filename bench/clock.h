#pragma once

// Time and memory readings shared by the benchmark and its children; plain
// C++ and Linux only.

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>

#include <sys/resource.h>

namespace bench {

// The parent passes CLOCK_MONOTONIC, taken right before it spawns us, so the
// time counts exec, dynamic linking and static start-up too.
inline constexpr const char *SpawnVariable = "STRAWMILL_BENCH_SPAWN_NS";

inline long long monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec;
}

inline double msSinceSpawn()
{
    static const long long spawn = [] {
        const char *value = std::getenv(SpawnVariable);
        return value ? std::atoll(value) : monotonicNs();
    }();
    return static_cast<double>(monotonicNs() - spawn) / 1e6;
}

// User and system time of the whole process so far.
inline double cpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval &t) {
        return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3;
    };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// Peak resident set of this process image in KiB; exec starts a fresh one.
inline long peakResidentKb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atol(line.c_str() + 6);
    }
    return -1;
}

} // namespace bench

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
// Set for a child that stays after its first frame, to be watched idle.
inline constexpr const char *StayVariable = "STRAWMILL_BENCH_STAY";
// The text of a menu action that such a child triggers first.
inline constexpr const char *TriggerVariable = "STRAWMILL_BENCH_TRIGGER";
// The object name of a widget that such a child then clicks.
inline constexpr const char *ClickVariable = "STRAWMILL_BENCH_CLICK";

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

// The same from the clock that also counts the running thread's current
// slice, which getrusage may not have booked yet.
inline double processCpuMs()
{
    timespec spent{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &spent);
    return static_cast<double>(spent.tv_sec) * 1e3 + static_cast<double>(spent.tv_nsec) / 1e6;
}

// A "Vm...:" line of /proc/self/status in KiB, -1 if missing.
inline long statusKb(const char *field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line)) {
        if (line.rfind(prefix, 0) == 0)
            return std::atol(line.c_str() + prefix.size());
    }
    return -1;
}

// Peak resident set of this process image in KiB; exec starts a fresh one.
inline long peakResidentKb()
{
    return statusKb("VmHWM");
}

} // namespace bench

/*
 * Starts benchmark children with posix_spawn, with their stdout on a pipe and the spawn time in
 * SpawnVariable, and measures them. runChild reads all of a child's output, reaps it with wait4 to
 * get ru_maxrss, and turns the key=value text from "first-frame-ms=" onward into a ChildRun.
 * idleChildCpuMs instead waits for a "ready" line, samples the child's CPU clock from this process
 * over timed sleeps, then sends SIGTERM, drains the pipe and reaps the child.
 */
#include "children.h"

#include "clock.h"

#include <csignal>
#include <ctime>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <sstream>
#include <vector>

// The POSIX global for this process's environment, which spawn copies for the child.
extern char **environ;

namespace bench {

namespace {

// Splits on whitespace and keeps each word that has an '=': "a=1.5 b=x c" gives a=1.5 and b=0,
// because atof yields 0 for non-numbers, and skips c. A repeated key keeps its last value.
std::map<std::string, double> parseFields(const std::string &line)
{
    std::map<std::string, double> fields;
    std::istringstream words(line);
    std::string word;
    while (words >> word) {
        const auto equals = word.find('=');
        if (equals != std::string::npos)
            fields[word.substr(0, equals)] = std::atof(word.c_str() + equals + 1);
    }
    return fields;
}

} // namespace

long ownPeakKb()
{
    return peakResidentKb();
}

namespace {

struct Spawned {
    pid_t pid = 0;
    int output = -1; // read end of the child's stdout
};

// The file actions point the child's stdout at the pipe's write end and close both original ends
// in the child, so after close(out[1]) here the child's stdout is the only write end left, and
// reads reach end of file once the child exits. Any inherited SpawnVariable is dropped, so the
// child sees only the fresh one.
std::optional<Spawned> spawn(const std::string &path, const std::vector<std::string> &extraEnvironment)
{
    int out[2];
    if (pipe(out) != 0)
        return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, out[1]);

    std::vector<std::string> environment;
    const std::string prefix = std::string(SpawnVariable) + "=";
    for (char **entry = environ; *entry; ++entry) {
        if (std::strncmp(*entry, prefix.c_str(), prefix.size()) != 0)
            environment.emplace_back(*entry);
    }
    environment.insert(environment.end(), extraEnvironment.begin(), extraEnvironment.end());
    environment.push_back(prefix); // the time goes in last, right before the spawn
    std::vector<char *> envp;
    for (std::string &entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<char *> argv{const_cast<char *>(path.c_str()), nullptr};

    Spawned child;
    environment.back() = prefix + std::to_string(monotonicNs());
    // The time is taken as the last step before posix_spawn, so building the environment is not
    // counted. envp must be repointed because the reassigned string may have moved to a new
    // buffer.
    envp[envp.size() - 2] = environment.back().data();
    const int spawned = posix_spawn(&child.pid, path.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    // posix_spawn returns the error number instead of setting errno, hence strerror(spawned).
    if (spawned != 0) {
        close(out[0]);
        std::fprintf(stderr, "cannot start %s: %s\n", path.c_str(), std::strerror(spawned));
        return std::nullopt;
    }
    child.output = out[0];
    return child;
}

// Reads up to the end of the first line, or of the output.
std::string readLine(int fd)
{
    std::string line;
    char c = 0;
    // One byte per read, so nothing after the newline is taken from the pipe; later reads still
    // see it.
    while (read(fd, &c, 1) == 1 && c != '\n')
        line += c;
    return line;
}

std::string readRest(int fd)
{
    std::string output;
    char buffer[512];
    ssize_t got = 0;
    // read returns 0 at end of file, once every write end is closed, and -1 on error; either ends
    // the loop.
    while ((got = read(fd, buffer, sizeof buffer)) > 0)
        output.append(buffer, static_cast<size_t>(got));
    return output;
}

double cpuClockMs(clockid_t clock)
{
    timespec spent{};
    clock_gettime(clock, &spent);
    // For example, 1 s and 500,000 ns give 1000.5 ms.
    return static_cast<double>(spent.tv_sec) * 1e3 + static_cast<double>(spent.tv_nsec) / 1e6;
}

} // namespace

std::optional<ChildRun> runChild(const std::string &path)
{
    const std::optional<Spawned> child = spawn(path, {});
    if (!child)
        return std::nullopt;
    // The output is drained before wait4, so a child that fills the pipe cannot block while being
    // waited for.
    const std::string output = readRest(child->output);
    close(child->output);

    int status = 0;
    rusage usage{};
    // A failed wait, death by a signal, or a nonzero exit status all count as failure.
    if (wait4(child->pid, &status, 0, &usage) != child->pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed: %s\n", path.c_str(), output.c_str());
        return std::nullopt;
    }
    // Parsing starts at the result, so anything the child printed before it is ignored.
    const auto line = output.find("first-frame-ms=");
    if (line == std::string::npos) {
        std::fprintf(stderr, "%s printed no result: %s\n", path.c_str(), output.c_str());
        return std::nullopt;
    }
    ChildRun run;
    run.marks = parseFields(output.substr(line));
    // operator[] yields 0 for a missing key; the three totals are then erased, so marks keeps only
    // the milestones.
    run.firstFrameMs = run.marks["first-frame-ms"];
    run.selfPeakKb = static_cast<long>(run.marks["peak-kb"]);
    run.cpuMs = run.marks["cpu-ms"];
    run.marks.erase("cpu-ms");
    run.marks.erase("first-frame-ms");
    run.marks.erase("peak-kb");
    // On Linux ru_maxrss is in KiB, the same unit as selfPeakKb.
    run.maxRssKb = usage.ru_maxrss;
    return run;
}

std::optional<std::vector<double>> idleChildCpuMs(const std::string &path, const std::string &action,
                                                  int settleMs, int runs, int seconds, const std::string &click)
{
    std::vector<std::string> environment{std::string(StayVariable) + "=1"};
    if (!action.empty())
        environment.push_back(std::string(TriggerVariable) + "=" + action);
    if (!click.empty())
        environment.push_back(std::string(ClickVariable) + "=" + click);
    const std::optional<Spawned> child = spawn(path, environment);
    if (!child)
        return std::nullopt;
    std::optional<std::vector<double>> result;
    clockid_t clock{};
    const std::string ready = readLine(child->output);
    // rfind with position 0 tests for the "ready" prefix; clock_getcpuclockid gives a clock of the
    // child's CPU time that this process can read.
    if (ready.rfind("ready", 0) == 0 && clock_getcpuclockid(child->pid, &clock) == 0) {
        usleep(static_cast<useconds_t>(settleMs) * 1000);
        result.emplace();
        for (int i = 0; i < runs; ++i) {
            const double before = cpuClockMs(clock);
            // Each sample is the CPU time the child spent over this wall-clock interval, for
            // example 12 ms over 5 s.
            sleep(static_cast<unsigned>(seconds));
            result->push_back(cpuClockMs(clock) - before);
        }
    } else {
        std::fprintf(stderr, "%s did not get ready: %s\n", path.c_str(), ready.c_str());
    }
    // This runs whether or not the child got ready; on failure result stays empty, and waitpid
    // reaps the child so none is left behind.
    kill(child->pid, SIGTERM);
    readRest(child->output);
    close(child->output);
    waitpid(child->pid, nullptr, 0);
    return result;
}

} // namespace bench

#include "children.h"

#include "clock.h"

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <sstream>
#include <vector>

extern char **environ;

namespace bench {

namespace {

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

std::optional<ChildRun> runChild(const std::string &path)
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
    environment.push_back(prefix); // the time goes in last, right before the spawn
    std::vector<char *> envp;
    for (std::string &entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<char *> argv{const_cast<char *>(path.c_str()), nullptr};

    pid_t pid = 0;
    environment.back() = prefix + std::to_string(monotonicNs());
    envp[envp.size() - 2] = environment.back().data();
    const int spawned = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        std::fprintf(stderr, "cannot start %s: %s\n", path.c_str(), std::strerror(spawned));
        return std::nullopt;
    }

    std::string output;
    char buffer[512];
    ssize_t got = 0;
    while ((got = read(out[0], buffer, sizeof buffer)) > 0)
        output.append(buffer, static_cast<size_t>(got));
    close(out[0]);

    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed: %s\n", path.c_str(), output.c_str());
        return std::nullopt;
    }
    const auto line = output.find("first-frame-ms=");
    if (line == std::string::npos) {
        std::fprintf(stderr, "%s printed no result: %s\n", path.c_str(), output.c_str());
        return std::nullopt;
    }
    ChildRun run;
    run.marks = parseFields(output.substr(line));
    run.firstFrameMs = run.marks["first-frame-ms"];
    run.selfPeakKb = static_cast<long>(run.marks["peak-kb"]);
    run.cpuMs = run.marks["cpu-ms"];
    run.marks.erase("cpu-ms");
    run.marks.erase("first-frame-ms");
    run.marks.erase("peak-kb");
    run.maxRssKb = usage.ru_maxrss;
    return run;
}

} // namespace bench

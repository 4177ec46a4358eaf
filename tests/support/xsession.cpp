// Runs one command in an X server of its own, optionally with a private
// session bus and the accessibility bus, and ends every process it started
// when the command ends, however it ends:
//
//   strawmill_xsession [--screen WxHxD] [--accessibility] [--] COMMAND [ARG...]
//
// Nothing here waits on a guess. Xvfb chooses a free display itself and
// writes its number to a pipe once it listens (-displayfd), so two servers
// never race for one number; the command starts only after a client has
// connected and had an answer. The buses are asked, not slept on: the
// session bus prints its address once it listens, and the accessibility bus
// and its registry are started by D-Bus activation, whose calls return only
// when the name is owned.
//
// Every child runs in a process group of its own and is told to end when
// this process dies; this process adopts their orphans (a subreaper), ends
// the groups and waits until no descendant is left, so no server outlives
// its test. The exit status is the command's; a command killed by a signal
// kills this process with the same signal, so ctest reports it as a crash.

#include <xcb/xcb.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <ftw.h>
#include <map>
#include <poll.h>
#include <string>
#include <sys/prctl.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

#include <dirent.h>

namespace {

constexpr int StartPatienceMs = 30000; // a loaded CI machine starts servers slowly
constexpr int StopPatienceMs = 5000;   // then the stragglers are killed
const char *const Self = "strawmill_xsession";

struct Child
{
    pid_t pid;
    std::string name;
};

std::string g_folder;
std::vector<Child> g_children; // each the leader of its own process group
std::map<pid_t, int> g_ended;  // reaped descendants and their wait status
sigset_t g_watched;            // blocked here, taken with sigtimedwait
sigset_t g_originalMask;

long long nowMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000LL + now.tv_nsec / 1000000;
}

void say(const std::string &message)
{
    std::fprintf(stderr, "%s: %s\n", Self, message.c_str());
}

// Collects the descendants that have ended; false once none is left.
bool reap()
{
    int status = 0;
    pid_t pid;
    while ((pid = waitpid(-1, &status, WNOHANG)) > 0)
        g_ended[pid] = status;
    return !(pid < 0 && errno == ECHILD);
}

bool ended(pid_t pid)
{
    reap();
    return g_ended.count(pid) != 0;
}

// Sleeps at most ms, waking early when a child ends; returns a stop signal
// (SIGINT, SIGTERM, ...) if one came, else 0.
int idle(int ms)
{
    const timespec wait{ms / 1000, (ms % 1000) * 1000000L};
    const int signal = sigtimedwait(&g_watched, nullptr, &wait);
    reap();
    return signal > 0 && signal != SIGCHLD ? signal : 0;
}

// A group found empty is forgotten, so that a number the system gives out
// again is never signalled.
void signalGroups(int signal)
{
    for (auto child = g_children.begin(); child != g_children.end();) {
        if (kill(-child->pid, signal) != 0 && errno == ESRCH)
            child = g_children.erase(child);
        else
            ++child;
    }
}

// Kills every process whose parent is this one: the children and the
// orphans adopted, whatever group they moved to.
void killAdopted()
{
    DIR *proc = opendir("/proc");
    if (!proc)
        return;
    const pid_t self = getpid();
    while (const dirent *entry = readdir(proc)) {
        char *end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (pid <= 0 || *end != '\0')
            continue;
        const std::string path = std::string("/proc/") + entry->d_name + "/stat";
        FILE *file = std::fopen(path.c_str(), "r");
        if (!file)
            continue;
        char line[1024] = {};
        const bool got = std::fgets(line, sizeof line, file) != nullptr;
        std::fclose(file);
        // "pid (name) state ppid ...": the name may hold spaces and parentheses.
        const char *nameEnd = got ? std::strrchr(line, ')') : nullptr;
        char state = 0;
        long parent = 0;
        if (nameEnd && std::sscanf(nameEnd + 1, " %c %ld", &state, &parent) == 2 && parent == self)
            kill(static_cast<pid_t>(pid), SIGKILL);
    }
    closedir(proc);
}

int removeEntry(const char *path, const struct stat *, int, FTW *)
{
    std::remove(path);
    return 0;
}

// Ends every process started here and everything they started, and waits
// until none is left.
void stopAll()
{
    signalGroups(SIGTERM);
    const long long deadline = nowMs() + StopPatienceMs;
    while (reap()) {
        if (nowMs() > deadline) {
            signalGroups(SIGKILL);
            killAdopted();
        }
        idle(20);
    }
    g_children.clear();
    if (!g_folder.empty())
        nftw(g_folder.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
}

// Ends this process as the signal would have, after the cleaning up.
[[noreturn]] void endBy(int signal)
{
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    std::signal(signal, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal);
    _exit(128 + signal);
}

[[noreturn]] void fail(const std::string &message)
{
    say(message);
    stopAll();
    std::exit(1);
}

[[noreturn]] void stopped(int signal)
{
    stopAll();
    endBy(signal);
}

std::string slurp(const std::string &path)
{
    std::string text;
    if (FILE *file = std::fopen(path.c_str(), "r")) {
        char buffer[4096];
        size_t count;
        while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0)
            text.append(buffer, count);
        std::fclose(file);
    }
    return text;
}

struct Spawn
{
    std::vector<std::string> argv;
    std::vector<std::string> environment; // NAME=VALUE added to this process's
    int keepOpen = -1;                    // a descriptor the child inherits
    int output = -1;                      // its standard output, if not ours
    int errors = -1;                      // its standard error, if not ours
};

pid_t start(const Spawn &spawn)
{
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0)
        fail(std::string("cannot start ") + spawn.argv[0] + ": " + std::strerror(errno));
    if (pid == 0) {
        setpgid(0, 0);
        // Ends with this process even if it is killed outright.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent)
            _exit(127);
        sigprocmask(SIG_SETMASK, &g_originalMask, nullptr);
        // Out of the terminal's foreground group, a read from it would stop the child.
        const int null = open("/dev/null", O_RDONLY | O_CLOEXEC);
        dup2(null, 0);
        if (spawn.output >= 0)
            dup2(spawn.output, 1);
        if (spawn.errors >= 0)
            dup2(spawn.errors, 2);
        if (spawn.keepOpen >= 0)
            fcntl(spawn.keepOpen, F_SETFD, 0);
        for (const std::string &variable : spawn.environment)
            putenv(const_cast<char *>(variable.c_str()));
        std::vector<char *> argv;
        for (const std::string &argument : spawn.argv)
            argv.push_back(const_cast<char *>(argument.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        std::fprintf(stderr, "%s: cannot run %s: %s\n", Self, argv[0], std::strerror(errno));
        _exit(127);
    }
    setpgid(pid, pid); // as the child does, whichever runs first
    g_children.push_back({pid, spawn.argv[0]});
    return pid;
}

std::string nameOf(pid_t pid)
{
    for (const Child &child : g_children)
        if (child.pid == pid)
            return child.name;
    return "a child";
}

std::string describe(int status)
{
    if (WIFEXITED(status))
        return "status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return std::string("signal ") + strsignal(WTERMSIG(status));
    return "an unknown end";
}

// Reads what the child writes on the pipe until it closes it (or, with
// oneLine, until a newline); fails when the child ends first or takes too long.
std::string readFrom(int pipe, pid_t child, const std::string &what, bool oneLine, const std::string &log = {})
{
    std::string text;
    const long long deadline = nowMs() + StartPatienceMs;
    while (true) {
        if (oneLine && text.find('\n') != std::string::npos)
            break;
        if (nowMs() > deadline)
            fail("no " + what + " within " + std::to_string(StartPatienceMs / 1000) + " s\n" + slurp(log));
        pollfd ready{pipe, POLLIN, 0};
        if (poll(&ready, 1, 20) > 0) {
            char buffer[512];
            const ssize_t count = read(pipe, buffer, sizeof buffer);
            if (count > 0) {
                text.append(buffer, static_cast<size_t>(count));
                continue;
            }
            if (count == 0)
                break;
        }
        if (const int signal = idle(0))
            stopped(signal);
    }
    close(pipe);
    if (oneLine && text.find('\n') == std::string::npos) {
        const long long waitUntil = nowMs() + StopPatienceMs;
        while (!ended(child) && nowMs() < waitUntil)
            idle(20);
        fail("no " + what + ": " + nameOf(child) + " ended with "
             + (g_ended.count(child) ? describe(g_ended[child]) : std::string("its output closed")) + "\n"
             + slurp(log));
    }
    return text.substr(0, text.find('\n'));
}

int makePipe(int ends[2])
{
    if (pipe2(ends, O_CLOEXEC) != 0)
        fail(std::string("no pipe: ") + std::strerror(errno));
    return ends[1];
}

// Starts a server that writes one line, its display or address, on the
// descriptor put for "{fd}" in its arguments once it listens, and gives that
// line; the server's own output goes to the log.
std::string startServer(std::vector<std::string> argv, const std::vector<std::string> &environment,
                        const std::string &log, const std::string &what, pid_t *server)
{
    const int logFile = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    int ends[2];
    const int reportFd = makePipe(ends);
    for (std::string &argument : argv) {
        const size_t at = argument.find("{fd}");
        if (at != std::string::npos)
            argument.replace(at, 4, std::to_string(reportFd));
    }
    *server = start({argv, environment, reportFd, logFile, logFile});
    close(ends[1]);
    close(logFile);
    return readFrom(ends[0], *server, what, true, log);
}

// The cookie that lets only clients of this session in, as xvfb-run does.
// One entry for any display: Xvfb accepts every cookie in its file, and a
// client takes an entry with no display number for any number.
std::string writeAuthority()
{
    unsigned char cookie[16];
    if (getrandom(cookie, sizeof cookie, 0) != sizeof cookie)
        fail("no random cookie");
    const std::string path = g_folder + "/Xauthority";
    std::string entry;
    auto counted = [&entry](const std::string &bytes) {
        entry += static_cast<char>(bytes.size() >> 8);
        entry += static_cast<char>(bytes.size() & 0xff);
        entry += bytes;
    };
    entry += '\xff'; // FamilyWild
    entry += '\xff';
    counted("");     // any address
    counted("");     // any display number
    counted("MIT-MAGIC-COOKIE-1");
    counted(std::string(reinterpret_cast<char *>(cookie), sizeof cookie));
    const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (file < 0 || write(file, entry.data(), entry.size()) != static_cast<ssize_t>(entry.size()))
        fail("cannot write " + path);
    close(file);
    return path;
}

pid_t startX(const std::string &screen)
{
    const std::string authority = writeAuthority();
    const std::string log = g_folder + "/Xvfb.log";
    pid_t server = 0;
    // -noreset: the root window's properties (the accessibility bus's
    // address among them) stay when the last client leaves.
    const std::string number = startServer({"Xvfb", "-displayfd", "{fd}", "-screen", "0", screen, "-nolisten", "tcp",
                                            "-noreset", "-auth", authority},
                                           {}, log, "display number from Xvfb", &server);
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos)
        fail("Xvfb reported the display \"" + number + "\"\n" + slurp(log));
    const std::string display = ":" + number;
    setenv("DISPLAY", display.c_str(), 1);
    setenv("XAUTHORITY", authority.c_str(), 1);

    // Listening is not yet answering: a client must get a reply first.
    const long long deadline = nowMs() + StartPatienceMs;
    while (true) {
        xcb_connection_t *connection = xcb_connect(display.c_str(), nullptr);
        bool answered = false;
        if (!xcb_connection_has_error(connection)) {
            xcb_get_input_focus_reply_t *reply
                = xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr);
            answered = reply != nullptr;
            std::free(reply);
        }
        xcb_disconnect(connection);
        if (answered)
            return server;
        if (ended(server))
            fail("Xvfb on " + display + " ended with " + describe(g_ended[server]) + "\n" + slurp(log));
        if (nowMs() > deadline)
            fail("Xvfb on " + display + " does not answer\n" + slurp(log));
        if (const int signal = idle(20))
            stopped(signal);
    }
}

// Runs a short command and gives its standard output, failing unless it
// succeeds.
std::string ask(const std::vector<std::string> &argv, const std::string &what, const std::string &log)
{
    int ends[2];
    const int output = makePipe(ends);
    const pid_t child = start({argv, {}, -1, output});
    close(ends[1]);
    const std::string answer = readFrom(ends[0], child, what, false, log);
    while (!ended(child))
        if (const int signal = idle(50))
            stopped(signal);
    if (g_ended[child] != 0)
        fail("no " + what + ": " + argv[0] + " ended with " + describe(g_ended[child]) + "\n" + slurp(log));
    g_children.pop_back(); // it started nothing: its group is gone with it
    return answer;
}

void startAccessibility()
{
    // The session bus, its sockets and the accessibility bus's under this
    // session's folder, not in a runtime folder another session uses.
    // Their chatter, and the launcher's and registry's, is kept for a failure.
    const std::string log = g_folder + "/buses.log";
    pid_t bus = 0;
    const std::string address = startServer({"dbus-daemon", "--session", "--nofork", "--nosyslog",
                                             "--print-address={fd}", "--address=unix:dir=" + g_folder},
                                            {"XDG_RUNTIME_DIR=" + g_folder}, log, "session bus address", &bus);
    setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);

    // Activation starts the launcher, which starts the accessibility bus
    // before it answers.
    const std::string reply = ask({"dbus-send", "--session", "--print-reply=literal", "--reply-timeout=30000",
                                   "--dest=org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus.GetAddress"},
                                  "accessibility bus address", log);
    const size_t first = reply.find_first_not_of(" \t\n");
    const size_t last = reply.find_last_not_of(" \t\n");
    if (first == std::string::npos)
        fail("the accessibility bus launcher gave no address\n" + slurp(log));
    const std::string a11yAddress = reply.substr(first, last - first + 1);
    // The registry, which programs and screen readers meet through.
    ask({"dbus-send", "--bus=" + a11yAddress, "--print-reply", "--reply-timeout=30000",
         "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus.StartServiceByName",
         "string:org.a11y.atspi.Registry", "uint32:0"},
        "accessibility registry", log);
}

[[noreturn]] void usage()
{
    std::fprintf(stderr, "usage: %s [--screen WxHxD] [--accessibility] [--] COMMAND [ARG...]\n", Self);
    std::exit(2);
}

} // namespace

int main(int argc, char **argv)
{
    std::string screen = "1280x1024x24";
    bool accessibility = false;
    int next = 1;
    for (; next < argc && argv[next][0] == '-'; ++next) {
        const std::string option = argv[next];
        if (option == "--") {
            ++next;
            break;
        }
        if (option == "--screen" && next + 1 < argc)
            screen = argv[++next];
        else if (option == "--accessibility")
            accessibility = true;
        else
            usage();
    }
    if (next >= argc)
        usage();

    sigemptyset(&g_watched);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGCHLD})
        sigaddset(&g_watched, signal);
    sigprocmask(SIG_BLOCK, &g_watched, &g_originalMask);
    // Orphans of the servers and the command become this process's children.
    prctl(PR_SET_CHILD_SUBREAPER, 1);

    const char *temporary = std::getenv("TMPDIR");
    std::string pattern = std::string(temporary && *temporary ? temporary : "/tmp") + "/strawmill-x.XXXXXX";
    if (!mkdtemp(pattern.data()))
        fail("no temporary folder in " + pattern + ": " + std::strerror(errno));
    g_folder = pattern;

    const pid_t xServer = startX(screen);
    if (accessibility)
        startAccessibility();

    std::vector<std::string> command(argv + next, argv + argc);
    const pid_t program = start({command, {}});
    // A stop asked of this process is passed on to the command, which gets
    // a while to end before everything is killed.
    int stopSignal = 0;
    long long giveUpAt = 0;
    while (!ended(program)) {
        const int signal = idle(1000);
        if (signal && !stopSignal) {
            stopSignal = signal;
            kill(-program, signal);
            giveUpAt = nowMs() + StopPatienceMs;
        }
        if (stopSignal && nowMs() > giveUpAt)
            break;
    }
    if (stopSignal)
        stopped(stopSignal);
    if (ended(xServer))
        say("the X server ended before the command, with " + describe(g_ended[xServer]));
    const int status = g_ended[program];
    stopAll();
    if (WIFSIGNALED(status))
        endBy(WTERMSIG(status));
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

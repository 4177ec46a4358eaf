// A game with a picture set of 1,000 photographs beside one with the farm
// animals: Start, the next picture, and the memory of a game, each child
// process playing one set in a real X window. Run by hand (see RESULTS.md)
// under an X server:
//   strawmill_xsession strawmill_setgamebench [--runs N] [--shows N] [--count N]
#include "clock.h"
#include "stats.h"

#include "support/picturefolder.h"

#include "game/showing.h"
#include "qt/fonts.h"
#include "qt/picturesmenu.h"
#include "qt/quizwindow.h"
#include "sets/importer.h"
#include "sets/storage.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QThreadPool>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <atomic>
#include <functional>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Handed to posix_spawn so that each child inherits the environment main sets up: the X platform,
// the XDG folders and the sound server.
extern char **environ;

namespace {

// Photographs a little larger than a set keeps, so that the import scales
// each down to the stored size, as it does a phone's.
constexpr QSize PhotoSize(1200, 900);

// Returns the first line that begins with startingWith, without its newline. The default empty
// prefix matches any line, so it gives the file's first line. An unreadable file, or no match,
// gives an empty string. rfind(prefix, 0) == 0 is a starts-with test.
std::string firstLineOf(const char *path, const char *startingWith = "")
{
    std::FILE *file = std::fopen(path, "r");
    if (!file)
        return {};
    char line[512];
    std::string found;
    while (std::fgets(line, sizeof line, file)) {
        if (std::string(line).rfind(startingWith, 0) == 0) {
            found = line;
            break;
        }
    }
    std::fclose(file);
    if (!found.empty() && found.back() == '\n')
        found.pop_back();
    return found;
}

// Keeps the event loop running until the time is up, processing events for at most 10 ms per call.
// Paints, timers and deferred deletions happen during the wait instead of being skipped.
void settle(int milliseconds)
{
    const long long end = bench::monotonicNs() + milliseconds * 1'000'000LL;
    while (bench::monotonicNs() < end)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Converts elapsed monotonic nanoseconds to milliseconds; for example, 2,500,000 ns gives 2.5.
double msSince(long long start)
{
    return static_cast<double>(bench::monotonicNs() - start) / 1e6;
}

// One game in this process: prints "start <ms>", "show <ms> ..." and the
// memory read at three moments. setId empty: the farm animals.
int child(const QString &setId, int shows, int argc, char *argv[])
{
    // The application must exist before the window and the set storage are made.
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("strawmill")); // where the parent put the set
    ui::qt::installFontSubstitutions();
    ui::qt::QuizWindow window;
    // An empty id keeps the window's farm animals; otherwise the stored set is loaded from the
    // same root the parent imported into.
    if (!setId.isEmpty()) {
        // As the Pictures menu chooses it, without its message should it not load.
        std::optional<sets::Set> set = sets::Storage(ui::qt::PicturesMenu::defaultRoot()).load(setId);
        if (!set) {
            std::fprintf(stderr, "the set %s did not load\n", qPrintable(setId));
            // A non-zero exit makes runChild report failure, which stops the whole benchmark.
            return 1;
        }
        window.chooseSet(std::move(*set));
    }
    window.show();
    // Waits up to 500 x 10 ms = 5 s for the window to be mapped and exposed. It then carries on
    // either way.
    for (int i = 0; i < 500 && !(window.windowHandle() && window.windowHandle()->isExposed()); ++i)
        settle(10);
    settle(500); // the history opens after the first paint
    // The resident size with the window painted but no game started: the baseline for the memory
    // rows.
    const long before = bench::statusKb("VmRSS");

    // Each step from the event loop, as the player's events come: what the
    // window leaves for the loop (a picture's widget let go) is done between.
    game::Game &game = window.form1().game();
    // Zero marks that Start has not run, so the first step times Start and every later step times
    // one next picture.
    double startMs = 0;
    std::vector<double> showMs;
    std::function<void()> step = [&] {
        const long long t0 = bench::monotonicNs();
        if (startMs == 0) {
            // Start as the menu runs it: the list made, the first picture shown and painted.
            window.action(ui::MenuId::Start)->trigger();
            window.repaint();
            startMs = msSince(t0);
        } else {
            // The next picture, as after a right answer: shown and painted.
            if (game.PickIndex < game.AnimalList.size())
                game.AnimalList.removeAt(game.PickIndex);
            game::ShowAnimal(game);
            window.sync();
            window.repaint();
            showMs.push_back(msSince(t0));
        }
        // Each step is queued with a zero timer, so whatever the previous step posted runs in
        // between. The steps stop once `shows` pictures are timed or the list runs out. The quit
        // comes 200 ms later so pending work finishes first. With shows = 200 there is one Start
        // step and up to 200 picture steps.
        if (static_cast<int>(showMs.size()) < shows && !game.AnimalList.isEmpty())
            QTimer::singleShot(0, &window, step);
        else
            QTimer::singleShot(200, &app, &QCoreApplication::quit);
    };
    QTimer::singleShot(0, &window, step);
    // Returns after the quit. The three lines printed below are the format runChild parses.
    QApplication::exec();
    std::printf("start %.3f\nshow", startMs);
    for (double ms : showMs)
        std::printf(" %.3f", ms);
    // Resident size before Start, resident size now, and VmHWM, the process's peak.
    std::printf("\nrss %ld %ld %ld\n", before, bench::statusKb("VmRSS"), bench::statusKb("VmHWM"));
    return 0;
}

// One child's results, filled by runChild from the child's stdout.
struct Run {
    double startMs = 0;
    std::vector<double> showMs;
    long rssBeforeKb = 0; // window shown, no game yet
    long rssAfterKb = 0;  // after the pictures
    // VmHWM at the end of the child: its peak resident size.
    long peakKb = 0;
};

// Runs this program as "--child <set> <shows>" with stdout on a pipe. It returns true only if the
// child exits with 0 and reports both a Start time and at least one picture time.
bool runChild(const char *self, const QString &setId, int shows, Run &run)
{
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    // The child gets no copy of the read end. Any process still holding the write end would keep
    // the parent's read from seeing end of file.
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    // "-" stands for the farm animals; main turns it back into an empty id.
    const std::string set = setId.isEmpty() ? std::string("-") : setId.toStdString();
    const std::string count = std::to_string(shows);
    std::vector<char *> args{const_cast<char *>(self), const_cast<char *>("--child"), const_cast<char *>(set.c_str()),
                             const_cast<char *>(count.c_str()), nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, self, &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent drops its write end, so the read loop ends when the child exits.
    close(pipeFds[1]);
    if (spawned != 0) {
        close(pipeFds[0]);
        return false;
    }
    std::string output;
    char buffer[4096];
    // The pipe is drained before waitpid, so a child writing more than the pipe holds cannot block
    // forever.
    for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        output.append(buffer, static_cast<size_t>(n));
    close(pipeFds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return false;
    std::istringstream lines(output);
    std::string word;
    // Parses word by word. "show" takes the rest of its line, so any number of times fits.
    while (lines >> word) {
        if (word == "start") {
            lines >> run.startMs;
        } else if (word == "show") {
            std::string line;
            std::getline(lines, line);
            std::istringstream values(line);
            for (double ms; values >> ms;)
                run.showMs.push_back(ms);
        } else if (word == "rss") {
            lines >> run.rssBeforeKb >> run.rssAfterKb >> run.peakKb;
        }
    }
    return run.startMs > 0 && !run.showMs.empty();
}

// A folder of count photographs made on all cores, imported as a set.
QString makeSet(const QString &root, const QString &photos, int count)
{
    // Photographs are named by i + 1 padded to four digits ("photo 0001.jpg"). Files already
    // present are kept. Each new one is seeded with i + 1, so no two are alike.
    QDir().mkpath(photos);
    // Atomic because the tasks set it from pool threads.
    std::atomic<bool> ok{true};
    QThreadPool pool;
    for (int i = 0; i < count; ++i) {
        pool.start([&, i] {
            const QString path = photos + QStringLiteral("/photo %1.jpg").arg(i + 1, 4, 10, QLatin1Char('0'));
            if (!QFileInfo::exists(path)
                && !testing::pictures::writeFile(path, testing::pictures::jpeg(PhotoSize, quint32(i + 1), 88)))
                ok = false;
        });
    }
    // All tasks must finish before ok is read and before the pool and the captured locals go out
    // of scope.
    pool.waitForDone();
    if (!ok)
        return {};
    const sets::Summary summary = sets::Importer(root, photos).run();
    // Anything short of every photograph added counts as failure. The empty id returned then makes
    // main exit with 1.
    if (summary.added != count) {
        std::fprintf(stderr, "the import added %d of %d pictures: %s\n", summary.added, count,
                     qPrintable(summary.error));
        return {};
    }
    return summary.setId;
}

// One Markdown table row. The last column is "-" when there is no target, otherwise "yes" or "NO"
// from met.
std::string row(const std::string &metric, const bench::Summary &s, const std::string &target, bool met)
{
    char line[512];
    std::snprintf(line, sizeof line, "| %s | %.3f | %.3f - %.3f (%.3f - %.3f) | %zu | %s | %s |", metric.c_str(),
                  s.median, s.min, s.max, s.q1, s.q3, s.count, target.c_str(),
                  target == "-" ? "-" : met ? "yes" : "NO");
    return line;
}

} // namespace

int main(int argc, char *argv[])
{
    // The child's argument order is fixed by runChild: the set id or "-", then the number of
    // pictures.
    if (argc >= 4 && std::string(argv[1]) == "--child")
        return child(std::string(argv[2]) == "-" ? QString() : QString::fromLocal8Bit(argv[2]), std::atoi(argv[3]),
                     argc, argv);

    std::setvbuf(stdout, nullptr, _IOLBF, 0); // each line as it comes, the load noted before a long run
    int runs = 10;
    int shows = 200;
    int count = 1000;
    // Reads flag and value pairs. Each value is clamped to at least 1. Unknown flags, and an odd
    // trailing argument, are ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string arg = argv[i];
        const int value = std::max(1, std::atoi(argv[i + 1]));
        if (arg == "--runs")
            runs = value;
        else if (arg == "--shows")
            shows = value;
        else if (arg == "--count")
            count = value;
    }
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "needs an X server, for example: build/tests/strawmill_xsession %s\n", argv[0]);
        return 2;
    }
    // The xcb platform is forced, since the children need real X windows.
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    // A home of its own, for the children too: the set, the history, the settings.
    char home[] = "/tmp/strawmill-setgame-XXXXXX";
    // mkdtemp replaces the XXXXXX in place, so home then names the new folder.
    if (!mkdtemp(home)) {
        std::perror("mkdtemp");
        return 1;
    }
    // Data and settings go into the temporary home. The parent's import and the children's loads,
    // all under the application name "strawmill", resolve defaultRoot to the same folder.
    setenv("XDG_DATA_HOME", (std::string(home) + "/data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (std::string(home) + "/config").c_str(), 1);
    if (!std::getenv("XDG_RUNTIME_DIR")) {
        const std::string runtime = "/tmp/runtime-" + std::to_string(getuid());
        mkdir(runtime.c_str(), 0700);
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    }
    // No sound: nothing here speaks, and no sound server need answer.
    setenv("PULSE_SERVER", (std::string(home) + "/no-sound-server").c_str(), 1);

    QString setId;
    {
        // This application object exists only to make the set and is gone before any child runs.
        QCoreApplication app(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("strawmill")); // the program's data folder
        const long long t0 = bench::monotonicNs();
        setId = makeSet(ui::qt::PicturesMenu::defaultRoot(), QString::fromLatin1(home) + QStringLiteral("/photos"),
                        count);
        if (setId.isEmpty())
            return 1;
        std::printf("a set of %d photographs (%dx%d, stored at most %dx%d) made in %.1f s\n", count,
                    PhotoSize.width(), PhotoSize.height(), sets::importFit().width(), sets::importFit().height(),
                    msSince(t0) / 1000);
    }

    std::printf("Strawmill set game benchmark, Qt %s, %s\nload average at start: %s\n", qVersion(),
                firstLineOf("/proc/cpuinfo", "model name").c_str(), firstLineOf("/proc/loadavg").c_str());
    std::vector<Run> builtIn, large;
    // The round i = -1 is a warm-up. The test i % 2 == 0 is false for -1 and every odd i, so those
    // rounds play the set first and even rounds the farm first. Round 0 is farm then set, round 1
    // set then farm. a always holds the farm animals and b the set, whichever ran first.
    for (int i = -1; i < runs; ++i) { // one warm-up round; the order alternates
        Run a, b;
        const bool farmFirst = i % 2 == 0;
        if (!runChild(argv[0], farmFirst ? QString() : setId, shows, farmFirst ? a : b)
            || !runChild(argv[0], farmFirst ? setId : QString(), shows, farmFirst ? b : a)) {
            std::fprintf(stderr, "a child failed\n");
            return 1;
        }
        if (i < 0)
            continue;
        builtIn.push_back(a);
        large.push_back(b);
    }
    std::printf("load average at end: %s\n", firstLineOf("/proc/loadavg").c_str());

    const auto pick = [](const std::vector<Run> &list, auto field) {
        std::vector<double> values;
        for (const Run &run : list)
            values.push_back(field(run));
        return values;
    };
    const auto allShows = [](const std::vector<Run> &list) {
        std::vector<double> values;
        for (const Run &run : list)
            values.insert(values.end(), run.showMs.begin(), run.showMs.end());
        return values;
    };
    const auto mib = [](long kb) { return static_cast<double>(kb) / 1024.0; };
    const bench::Summary startFarm = bench::summarize(pick(builtIn, [](const Run &r) { return r.startMs; }));
    const bench::Summary startLarge = bench::summarize(pick(large, [](const Run &r) { return r.startMs; }));
    const bench::Summary showFarm = bench::summarize(allShows(builtIn));
    const bench::Summary showLarge = bench::summarize(allShows(large));
    std::vector<double> extra, extraPeak;
    for (size_t i = 0; i < builtIn.size(); ++i) {
        // The difference is taken within the same round. For example, 180,000 kB for the set minus
        // 150,000 kB for the farm is 30,000 kB, or about 29.3 MiB.
        extra.push_back(mib(large[i].rssAfterKb - builtIn[i].rssAfterKb));
        extraPeak.push_back(mib(large[i].peakKb - builtIn[i].peakKb));
    }
    std::vector<double> sortedShows = allShows(large);
    std::sort(sortedShows.begin(), sortedShows.end());
    const std::string n = std::to_string(count);
    std::printf("\n| metric | median | spread: min - max (IQR) | runs | target | met? |\n|---|---:|---|---:|---|---|\n");
    std::printf("%s\n", row("10. Start, farm animals (ms)", startFarm, "-", true).c_str());
    // The Start target is judged on the slowest run, the picture target on the median, and the
    // memory targets on the largest difference.
    std::printf("%s\n", row("10. Start, a set of " + n + " (ms)", startLarge, "<= 50", startLarge.max <= 50).c_str());
    std::printf("%s\n", row("10. next picture shown and painted, farm animals (ms)", showFarm, "-", true).c_str());
    std::printf("%s\n", row("10. next picture shown and painted, a set of " + n + " (ms)", showLarge, "<= 10",
                            showLarge.median <= 10).c_str());
    std::printf("%s\n", row("10. resident memory after " + std::to_string(shows) + " pictures, set minus farm animals (MiB)",
                            bench::summarize(extra), "<= 20", bench::summarize(extra).max <= 20).c_str());
    std::printf("%s\n", row("10. peak resident memory, set minus farm animals (MiB)", bench::summarize(extraPeak),
                            "<= 20", bench::summarize(extraPeak).max <= 20).c_str());
    // sortedShows is not empty: every accepted run holds at least one picture time, and runs is at
    // least 1. back() is therefore the slowest.
    std::printf("\nDetails\n- next picture with the set, 95th percentile %.3f ms, slowest %.3f ms, of %zu\n",
                bench::quantile(sortedShows, 0.95), sortedShows.back(), sortedShows.size());
    std::printf("- resident memory, median MiB: farm animals %.1f before Start, %.1f after; the set %.1f, %.1f\n",
                bench::summarize(pick(builtIn, [&](const Run &r) { return mib(r.rssBeforeKb); })).median,
                bench::summarize(pick(builtIn, [&](const Run &r) { return mib(r.rssAfterKb); })).median,
                bench::summarize(pick(large, [&](const Run &r) { return mib(r.rssBeforeKb); })).median,
                bench::summarize(pick(large, [&](const Run &r) { return mib(r.rssAfterKb); })).median);
    // Removes the photographs, the set, the history and the settings the runs left in the
    // temporary home.
    QDir(QString::fromLatin1(home)).removeRecursively();
    return 0;
}

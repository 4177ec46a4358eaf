// Strawmill's speed and memory against their targets, in a real X window.
// Run by hand under an X server (see RESULTS.md); not a test.
#include "children.h"
#include "clock.h"
#include "historybench.h"
#include "inprocess.h"
#include "speech.h"
#include "scaled.h"
#include "stats.h"

#include "qt/fonts.h"
#include "history/keeper.h"
#include "qt/quizwindow.h"
#include "speech/espeakspeaker.h"

#include <QAction>
#include <QApplication>
#include <QWindow>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

// Counts given on the command line are raised to at least 1 by parse.
struct Options {
    int startRuns = 20;
    int pulseRuns = 5;
    int idleRuns = 3;
    int idleSeconds = 10;
    int speechRuns = 30;
    int historyGames = 10000;
    int historyAnswers = 200000;
    bool startOnly = false;
    bool historyOnly = false;
};

// The metric's first character is its number, which printTable sorts by. The fields are set in
// this order by brace initialisation, so rows that only inform leave met false.
struct Row {
    std::string metric;
    bench::Summary summary;
    int decimals = 2;
    std::string target; // "-" for a row that only informs
    bool met = false;
};

std::string number(double value, int decimals)
{
    char text[32];
    // Fixed-point with the given number of decimals: 1.23456 with 3 gives "1.235".
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// Takes the rows by value, so sorting leaves the caller's vector alone.
void printTable(std::vector<Row> rows)
{
    // In the order of the metrics' numbers, whichever part measured them.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const Row &a, const Row &b) { return a.metric.front() < b.metric.front(); });
    std::printf("\n| metric | median | spread: min - max (IQR) | runs | target | met? |\n");
    std::printf("|---|---:|---|---:|---|---|\n");
    for (const Row &row : rows) {
        const bench::Summary &s = row.summary;
        const int d = row.decimals;
        // The met column shows "-" for a row whose target is "-", and "yes" or "NO" otherwise.
        std::printf("| %s | %s | %s - %s (%s - %s) | %zu | %s | %s |\n", row.metric.c_str(),
                    number(s.median, d).c_str(), number(s.min, d).c_str(), number(s.max, d).c_str(),
                    number(s.q1, d).c_str(), number(s.q3, d).c_str(), s.count, row.target.c_str(),
                    row.target == "-" ? "-" : row.met ? "yes" : "NO");
    }
}

// Returns the first line that starts with the given prefix, found with rfind at position 0. An
// empty prefix matches the first line. A missing file or no match gives an empty string.
std::string firstLineOf(const char *path, const char *startingWith = "")
{
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line)) {
        if (line.rfind(startingWith, 0) == 0)
            return line;
    }
    return {};
}

std::string loadAverage()
{
    // /proc/loadavg holds a single line: the 1, 5 and 15 minute averages and more.
    return firstLineOf("/proc/loadavg");
}

bool parse(int argc, char *argv[], Options &options)
{
    for (int i = 1; i < argc; ++i) {
        // Takes the next argument as the value. A missing value fails. A non-number parses as 0
        // and, like 0 or any negative number, is raised to 1, so "--idle-runs 0" means one run.
        const auto value = [&](int &field) {
            if (i + 1 >= argc)
                return false;
            field = std::max(1, std::atoi(argv[++i]));
            return true;
        };
        const std::string arg = argv[i];
        bool ok = false;
        if (arg == "--start-only")
            ok = options.startOnly = true;
        else if (arg == "--history-only")
            ok = options.historyOnly = true;
        else if (arg == "--start-runs")
            ok = value(options.startRuns);
        else if (arg == "--pulse-runs")
            ok = value(options.pulseRuns);
        else if (arg == "--idle-runs")
            ok = value(options.idleRuns);
        else if (arg == "--idle-seconds")
            ok = value(options.idleSeconds);
        else if (arg == "--speech-runs")
            ok = value(options.speechRuns);
        else if (arg == "--history-games")
            ok = value(options.historyGames);
        else if (arg == "--history-answers")
            ok = value(options.historyAnswers);
        // An unknown argument or a missing value prints the usage, and main then exits with 2.
        if (!ok) {
            std::fprintf(stderr,
                         "usage: %s [--start-runs N] [--start-only] [--history-only] [--pulse-runs N] [--idle-runs N]"
                         " [--idle-seconds S] [--speech-runs N] [--history-games N] [--history-answers N]\n",
                         argv[0]);
            return false;
        }
    }
    return true;
}

// The member pointer picks one double field from each run, in the order of the runs.
std::vector<double> pick(const std::vector<bench::ChildRun> &runs, double bench::ChildRun::*field)
{
    std::vector<double> values;
    for (const auto &run : runs)
        values.push_back(run.*field);
    return values;
}

std::vector<double> pickKb(const std::vector<bench::ChildRun> &runs, long bench::ChildRun::*field)
{
    std::vector<double> values;
    // Converts KiB to MiB: 51200 becomes 50.0.
    for (const auto &run : runs)
        values.push_back(static_cast<double>(run.*field) / 1024.0);
    return values;
}

void printMilestones(const char *name, const std::vector<bench::ChildRun> &runs)
{
    std::printf("  %-9s", name);
    for (const char *mark : {"static-init", "app-init", "show", "paint-begins"}) {
        std::vector<double> values;
        for (const auto &run : runs)
            values.push_back(run.marks.count(mark) ? run.marks.at(mark) : 0);
        std::printf(" %s %6.1f", mark, bench::summarize(values).median);
    }
    std::vector<double> frames = pick(runs, &bench::ChildRun::firstFrameMs);
    std::printf(" first-frame %6.1f; CPU by then %6.1f\n", bench::summarize(frames).median,
                bench::summarize(pick(runs, &bench::ChildRun::cpuMs)).median);
}

bool waitExposed(QWidget &window)
{
    // Waits up to 500 × 10 ms, about five seconds. windowHandle is null until the native window
    // exists.
    for (int i = 0; i < 500; ++i) {
        if (window.windowHandle() && window.windowHandle()->isExposed())
            return true;
        bench::settle(10);
    }
    return false;
}

struct StartUp {
    std::vector<bench::ChildRun> bare;
    std::vector<bench::ChildRun> strawmill;
    // Each ratio pairs the two children of the same round, which ran back to back.
    std::vector<double> timeRatios;   // per round, Strawmill / bare
    std::vector<double> memoryRatios;
    std::vector<double> cpuRatios;
    long parentKb = 0;
    std::vector<double> strawmillIdleMs; // a game started, watched from outside
    std::vector<double> bareIdleMs;
    std::vector<double> spokenIdleMs;    // the same after a card was clicked and its name spoken
};

// Must run before this process grows: a child's ru_maxrss also counts the
// memory of the process that spawned it.
std::optional<StartUp> measureStartUp(const Options &options)
{
    StartUp result;
    // Recorded before any child runs, so the details can show how large this process was when it
    // spawned them.
    result.parentKb = bench::ownPeakKb();
    // Rounds -2 and -1 are the two warm-ups and are thrown away. Since -1 % 2 is -1, the warm-ups
    // alternate order as well: round -2 runs bare first, round -1 runs Strawmill first.
    for (int i = -2; i < options.startRuns; ++i) { // two warm-up rounds
        // Alternate the order, so neither child always runs on a warmer cache.
        std::optional<bench::ChildRun> bare, strawmill;
        if (i % 2 == 0) {
            bare = bench::runChild(BENCH_BARE_WINDOW);
            strawmill = bench::runChild(BENCH_STRAWMILL_WINDOW);
        } else {
            strawmill = bench::runChild(BENCH_STRAWMILL_WINDOW);
            bare = bench::runChild(BENCH_BARE_WINDOW);
        }
        // Any child that fails ends the whole start-up measurement.
        if (!bare || !strawmill)
            return std::nullopt;
        if (i < 0)
            continue;
        result.bare.push_back(*bare);
        result.strawmill.push_back(*strawmill);
        // For example, 110 ms against 100 ms gives 1.1 for that round.
        result.timeRatios.push_back(strawmill->firstFrameMs / bare->firstFrameMs);
        result.cpuRatios.push_back(strawmill->cpuMs / bare->cpuMs);
        result.memoryRatios.push_back(static_cast<double>(strawmill->maxRssKb)
                                      / static_cast<double>(bare->maxRssKb));
    }
    // --start-only skips the idle children, which leaves the idle vectors empty.
    if (options.startOnly)
        return result;
    // Two seconds for the picture to show, then nothing but waiting.
    auto strawmill = bench::idleChildCpuMs(BENCH_STRAWMILL_WINDOW, "Start", 2000, options.idleRuns,
                                           options.idleSeconds);
    // The bare window gets no action, so nothing is started in it.
    auto bare = bench::idleChildCpuMs(BENCH_BARE_WINDOW, {}, 2000, options.idleRuns, options.idleSeconds);
    // The word plays and the output closes well within the two seconds.
    auto spoken = bench::idleChildCpuMs(BENCH_STRAWMILL_WINDOW, "Start", 2000, options.idleRuns,
                                        options.idleSeconds, "Label1");
    // If any of the three idle measurements fails, all of them are discarded.
    if (!strawmill || !bare || !spoken)
        return std::nullopt;
    result.strawmillIdleMs = *strawmill;
    result.bareIdleMs = *bare;
    result.spokenIdleMs = *spoken;
    return result;
}

void addStartUpRows(std::vector<Row> &rows, const StartUp &s, int idleSeconds)
{
    // Each target compares a median. The table shows the median of the per-round ratios, not the
    // ratio of the medians.
    const bench::Summary bareStart = bench::summarize(pick(s.bare, &bench::ChildRun::firstFrameMs));
    const bench::Summary strawStart = bench::summarize(pick(s.strawmill, &bench::ChildRun::firstFrameMs));
    const bench::Summary startRatio = bench::summarize(s.timeRatios);
    rows.push_back({"1. start to first frame, Strawmill (ms)", strawStart, 1, "-"});
    rows.push_back({"1. start to first frame, bare window (ms)", bareStart, 1, "-"});
    // Start-up passes when Strawmill's median first frame is at most 1.2 times the bare window's.
    rows.push_back({"1. start-up ratio Strawmill / bare", startRatio, 3, "<= 1.2", startRatio.median <= 1.2});
    // Less hostage to other load than wall time: shows what the program itself adds.
    rows.push_back({"1. CPU used to the first frame, ratio", bench::summarize(s.cpuRatios), 3, "-"});
    const bench::Summary bareMemory = bench::summarize(pickKb(s.bare, &bench::ChildRun::maxRssKb));
    const bench::Summary strawMemory = bench::summarize(pickKb(s.strawmill, &bench::ChildRun::maxRssKb));
    const bench::Summary memoryRatio = bench::summarize(s.memoryRatios);
    rows.push_back({"2. peak RSS, Strawmill (MiB)", strawMemory, 1, "-"});
    rows.push_back({"2. peak RSS, bare window (MiB)", bareMemory, 1, "-"});
    rows.push_back({"2. peak RSS ratio Strawmill / bare", memoryRatio, 3, "<= 1.3", memoryRatio.median <= 1.3});
    // Empty when --start-only skipped the idle children, so their rows are left out.
    if (s.strawmillIdleMs.empty())
        return;
    const std::string seconds = std::to_string(idleSeconds);
    const bench::Summary idle = bench::summarize(s.strawmillIdleMs);
    // Qt's own pixmap-cache clean-up can wake any widget program once in
    // a while, the bare window too: the median tells what the program does.
    rows.push_back({"5. CPU while idle " + seconds + " s, Strawmill, game started (ms)", idle, 2, "0 (< 0.5)",
                    idle.median < 0.5});
    rows.push_back({"5. CPU while idle " + seconds + " s, bare window (ms)", bench::summarize(s.bareIdleMs), 2, "-"});
    const bench::Summary spoken = bench::summarize(s.spokenIdleMs);
    rows.push_back({"5. CPU while idle " + seconds + " s, Strawmill, after a card's name was spoken (ms)", spoken, 2,
                    "0 (< 0.5)", spoken.median < 0.5});
}

void printStartUpDetails(const StartUp &s)
{
    std::printf("- start-up milestones, median ms since spawn:\n");
    printMilestones("bare", s.bare);
    printMilestones("strawmill", s.strawmill);
    // The ratio of medians printed here can differ from the median of per-round ratios in the
    // table, because pairing by round is lost.
    const double strawStart = bench::summarize(pick(s.strawmill, &bench::ChildRun::firstFrameMs)).median;
    const double bareStart = bench::summarize(pick(s.bare, &bench::ChildRun::firstFrameMs)).median;
    const double strawMemory = bench::summarize(pickKb(s.strawmill, &bench::ChildRun::maxRssKb)).median;
    const double bareMemory = bench::summarize(pickKb(s.bare, &bench::ChildRun::maxRssKb)).median;
    std::printf("- ratio of the medians: start-up %.3f, peak RSS %.3f\n", strawStart / bareStart,
                strawMemory / bareMemory);
    std::printf("- peak RSS as the children read it (VmHWM), median MiB: Strawmill %.1f, bare %.1f;"
                " this process when it spawned them %.1f MiB\n",
                bench::summarize(pickKb(s.strawmill, &bench::ChildRun::selfPeakKb)).median,
                bench::summarize(pickKb(s.bare, &bench::ChildRun::selfPeakKb)).median,
                static_cast<double>(s.parentKb) / 1024.0);
    if (s.strawmillIdleMs.empty())
        return;
    // Lists every idle period's CPU time, not only its median, so single wake-ups can be seen.
    std::printf("- idle children, CPU ms in each period in turn: Strawmill");
    for (double ms : s.strawmillIdleMs)
        std::printf(" %.3f", ms);
    std::printf("; bare");
    for (double ms : s.bareIdleMs)
        std::printf(" %.3f", ms);
    std::printf("; Strawmill after a spoken word");
    for (double ms : s.spokenIdleMs)
        std::printf(" %.3f", ms);
    std::printf("\n");
}

struct InProcess {
    bench::HistoryTimes history;
    bench::ShowTimes showTimes;
    bench::DragTimes drag;
    std::vector<bench::PulseRun> pulses;
    std::vector<bench::IdleRun> idleAfter; // right after all the work above
    long residentAfterIdleKb = 0;
    bench::SpeechTimes speech;
    // Filled by timeRecordedSpeech. recordedUnheard counts the clicks whose sound never reached an
    // output.
    std::vector<double> recordedClickToSample; // the same clicks, a recorded name for every animal
    int recordedUnheard = 0;
    bench::ScaledTimes scaled; // last: the window stays large afterwards
    long residentShownKb = 0;   // the window just exposed, its history not open yet
    long residentSettledKb = 0; // a moment later, the history open
    bool historyOpenWhenShown = false;
};

// Declared here because measureInProcess calls it before its definition.
void measureGame(ui::qt::QuizWindow &window, const Options &options, InProcess &result);

std::optional<InProcess> measureInProcess(const Options &options)
{
    // Font substitutions are installed before any window is made, so every widget below uses them.
    ui::qt::installFontSubstitutions();
    // First, so that its first click starts espeak-ng and the sound output.
    InProcess result;
    if (!options.historyOnly) {
        // Runs before the window below is made, per the comment above; --history-only skips both
        // speech measurements.
        result.speech = bench::timeSpeech(options.speechRuns, options.pulseRuns);
        result.recordedClickToSample = bench::timeRecordedSpeech(options.speechRuns, &result.recordedUnheard);
    }
    // The real speaker, the same code the program loads on its first word.
    ui::qt::QuizParts parts;
    parts.speaker = std::make_unique<speech::EspeakSpeaker>();
    // The window takes ownership of the parts, including the speaker.
    ui::qt::QuizWindow window(std::move(parts));
    window.show();
    if (!waitExposed(window)) {
        std::fprintf(stderr, "the window was never exposed\n");
        return std::nullopt;
    }
    // Resident memory is read once at exposure and again after a 300 ms settle. This shows what
    // opening the history, if it was not already open, adds.
    result.residentShownKb = bench::statusKb("VmRSS");
    result.historyOpenWhenShown = window.keeper().isOpen();
    bench::settle(300);
    result.residentSettledKb = bench::statusKb("VmRSS");
    // Starts a game the way the menu would; the game measurements below need one. --history-only
    // starts one too.
    window.action(ui::MenuId::Start)->trigger();
    bench::settle(200);

    if (!options.historyOnly)
        measureGame(window, options, result);
    // Last, so that the long history leaves the game's figures alone.
    result.history = bench::measureHistory(options.historyGames, options.historyAnswers, 500, 10);
    return result;
}

void measureGame(ui::qt::QuizWindow &window, const Options &options, InProcess &result)
{
    // Fixed counts: 100 warm-up showings then 500 timed; 50 warm-up drag moves then 500 per pass.
    result.showTimes = bench::timeShowAnimal(window, 100, 500);
    result.drag = bench::timeDragMoves(window, 50, 500);
    // Run -1 is the warm-up and its result is discarded.
    for (int i = -1; i < options.pulseRuns; ++i) { // one warm-up
        bench::PulseRun run = bench::timePulse(window);
        if (i >= 0)
            result.pulses.push_back(run);
    }
    for (int i = 0; i < options.idleRuns; ++i)
        result.idleAfter.push_back(bench::measureIdle(options.idleSeconds * 1000));
    result.residentAfterIdleKb = bench::statusKb("VmRSS");
    // Runs last because, as noted in InProcess, the window stays large afterwards.
    result.scaled = bench::timeScaled(window, 50, 500);
}

void addHistoryRows(std::vector<Row> &rows, const InProcess &p)
{
    const bench::Summary record = bench::summarize(p.history.recordMs);
    // Recording passes when its median is under 2 ms.
    rows.push_back({"8. recording one answer: noted and handed to the writer thread (ms)", record, 3, "< 2",
                    record.median < 2});
    rows.push_back({"8. 100 answers handed over until all are written (ms)", bench::summarize(p.history.writtenMs), 1,
                    "-"});
    const std::string size = std::to_string(p.history.games) + " games, " + std::to_string(p.history.answers)
        + " answers";
    const bench::Summary open = bench::summarize(p.history.openWarmMs);
    rows.push_back({"8. Show progress to its first paint, " + size + " (ms)", open, 1, "< 150", open.median < 150});
    const bench::Summary cold = bench::summarize(p.history.openColdMs);
    // Unlike the warm opening, which is judged by its median, every first opening must beat 150
    // ms, since its max is compared.
    rows.push_back({"8. the same, the first opening: thumbnails decoded (ms)", cold, 1, "< 150", cold.max < 150});
    rows.push_back({"8. PRAGMA quick_check of that file, " + number(p.history.fileMiB, 1) + " MiB (ms)",
                    bench::summarize(p.history.quickCheckMs), 1, "-"});
    rows.push_back({"8. opening that file on the writer thread, the check included (ms)",
                    bench::summarize(p.history.historyOpenMs), 1, "-"});
}

void addInProcessRows(std::vector<Row> &rows, const InProcess &p)
{
    addHistoryRows(rows, p);
    // Empty warm times mean the game part was skipped, so only the history rows are added.
    if (p.showTimes.warm.empty())
        return; // --history-only
    const bench::Summary show = bench::summarize(p.showTimes.warm);
    rows.push_back({"3. ShowAnimal + sync + window.repaint() (ms)", show, 3, "< 2", show.median < 2});
    rows.push_back({"3. the same, a picture's first showing (ms)", bench::summarize(p.showTimes.cold), 3, "-"});
    const bench::Summary move = bench::summarize(p.drag.changedOnly);
    rows.push_back({"3. drag move + paint of what changed (ms)", move, 3, "< 2", move.median < 2});
    const bench::Summary forced = bench::summarize(p.drag.forced);
    rows.push_back({"3. drag move + full client-area repaint (ms)", forced, 3, "< 2", forced.median < 2});

    std::vector<double> seconds, during, after;
    for (const auto &run : p.pulses) {
        seconds.push_back(run.seconds);
        during.push_back(run.framesDuring);
        after.push_back(run.framesAfter);
    }
    const bench::Summary pulseTime = bench::summarize(seconds);
    rows.push_back({"4. PulseLabel wall time (s)", pulseTime, 3, "1.80 - 1.85",
                    pulseTime.min >= 1.80 && pulseTime.max <= 1.85});
    const bench::Summary frames = bench::summarize(during);
    // Every run must paint the card exactly 40 times during the pulse, and exactly once after it.
    rows.push_back({"4. card frames painted within PulseLabel", frames, 0, "40", frames.min == 40 && frames.max == 40});
    const bench::Summary restores = bench::summarize(after);
    rows.push_back({"4. card frames after it (the restored size)", restores, 0, "1",
                    restores.min == 1 && restores.max == 1});

    std::vector<double> cpu;
    for (const auto &run : p.idleAfter)
        cpu.push_back(run.cpuMs);
    rows.push_back({"5. the same in-process, right after the runs above (ms)",
                    bench::summarize(cpu), 2, "-"});

    const bench::SpeechTimes &speech = p.speech;
    const bench::Summary toSample = bench::summarize(speech.clickToSample);
    rows.push_back({"6. card click to the first sample handed to the audio output (ms)", toSample, 2, "< 20",
                    !speech.clickToSample.empty() && speech.unheard == 0 && toSample.median < 20});
    // A negative firstClickMs means no first word was timed, and the row is left out.
    if (speech.firstClickMs >= 0)
        rows.push_back({"6. the same, the first word: espeak-ng and the sound output start (ms)", bench::summarize({speech.firstClickMs}), 2, "-"});
    const bench::Summary recorded = bench::summarize(p.recordedClickToSample);
    rows.push_back({"6. the same, the name recorded by a parent (a WAVE file read and played) (ms)", recorded, 2, "< 20",
                    !p.recordedClickToSample.empty() && p.recordedUnheard == 0 && recorded.median < 20});
    const bench::Summary swell = bench::summarize(speech.swellWithSpeech);
    rows.push_back({"6. right answer by double-click with its name spoken, wall time (s)", swell, 3, "1.80 - 1.85",
                    !speech.swellWithSpeech.empty() && swell.min >= 1.80 && swell.max <= 1.85});
    const bench::ScaledTimes &scaled = p.scaled;
    // The row label carries the client size and scale that timeScaled reported, so the figures can
    // be told apart by screen.
    const std::string where = "7. full screen " + std::to_string(scaled.client.width()) + "x"
                            + std::to_string(scaled.client.height()) + " client, scale " + number(scaled.scale, 2);
    const bench::Summary bigMove = bench::summarize(scaled.drag.changedOnly);
    rows.push_back({where + ": drag move + paint of what changed (ms)", bigMove, 3, "< 2", bigMove.median < 2});
    // Four times the design area's pixels: for comparison, as a drag
    // repaints only the card and what it uncovers.
    rows.push_back({where + ": drag move + full client-area repaint (ms)", bench::summarize(scaled.drag.forced), 3,
                    "-"});
    const bench::Summary resize = bench::summarize(scaled.resize);
    // Resizing passes when its median is under 16 ms.
    rows.push_back({"7. window resized 1366x768 <-> full screen, relaid and painted (ms)", resize, 3, "< 16",
                    resize.median < 16});
}

void printInProcessDetails(const InProcess &p)
{
    // A hint about the sound server is printed only when some clicks went unheard.
    std::printf("- speech: %zu timed clicks, %d never reached a sound output%s\n", p.speech.clickToSample.size(),
                p.speech.unheard, p.speech.unheard ? " (is a sound server running? see with-sound-server.sh)" : "");
    std::printf("- recorded names: %zu timed clicks, %d never reached a sound output\n",
                p.recordedClickToSample.size(), p.recordedUnheard);
    std::printf("- full screen: %d timed moves, %d card paints; %d of %zu resizes not taken before the paint\n",
                p.scaled.drag.moves, p.scaled.drag.cardFrames, p.scaled.notResizedAtOnce, p.scaled.resize.size());
    std::printf("- history fixture of %d games and %d answers written in %.1f s\n", p.history.games,
                p.history.answers, p.history.fixtureSeconds);
    std::printf("- resident memory of the window when first exposed (history %s) %.1f MiB, 300 ms later"
                " (history open) %.1f MiB\n",
                p.historyOpenWhenShown ? "already open" : "not open yet",
                static_cast<double>(p.residentShownKb) / 1024.0, static_cast<double>(p.residentSettledKb) / 1024.0);
    std::printf("- drag: %d timed moves, %d card paints\n", p.drag.moves, p.drag.cardFrames);
    // Frame offsets are shown for the first timed pulse only; memory is shown after every pulse.
    if (!p.pulses.empty()) {
        std::printf("- first timed pulse, card paints at ms from the call:");
        for (double offset : p.pulses.front().frameOffsetsMs)
            std::printf(" %.0f", offset);
        std::printf("\n- resident memory after each timed pulse, MiB:");
        for (const auto &run : p.pulses)
            std::printf(" %.1f", static_cast<double>(run.residentKb) / 1024.0);
        std::printf("; after the idle runs %.1f\n", static_cast<double>(p.residentAfterIdleKb) / 1024.0);
    }
    for (const auto &run : p.idleAfter) {
        std::printf("- idle right after the runs: %.3f ms CPU (getrusage), %.3f ms (CPU clock),"
                    " page faults %ld minor %ld major, %d events, %d paints; events by receiver/type:",
                    run.cpuMs, run.clockCpuMs, run.minorFaults, run.majorFaults, run.events, run.paints);
        // Events and thread times are listed in map order, that is, sorted by name.
        for (const auto &[kind, count] : run.kinds)
            std::printf(" %s x%d", kind.c_str(), count);
        std::printf("; CPU ms by thread:");
        for (const auto &[thread, ms] : run.threads)
            std::printf(" %s %.3f", thread.c_str(), ms);
        std::printf("\n");
    }
}

} // namespace

int main(int argc, char *argv[])
{
    Options options;
    // Bad arguments exit with 2, as does a missing DISPLAY below; failed measurements exit with 1.
    if (!parse(argc, argv, options))
        return 2;
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "needs an X server, for example: build/tests/strawmill_xsession %s\n", argv[0]);
        return 2;
    }
    setenv("QT_QPA_PLATFORM", "xcb", 1); // the real window, for the children too
    if (!std::getenv("XDG_RUNTIME_DIR")) {
        // Where Qt would fall back to anyway, minus a warning from every child.
        const std::string runtime = "/tmp/runtime-" + std::to_string(getuid());
        // The result of mkdir is not checked, so an existing folder is simply used.
        mkdir(runtime.c_str(), 0700);
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    }

    // The program keeps a history and settings: this run's go to a folder of
    // its own, for the children too, never the user's.
    char home[] = "/tmp/strawmill-bench-XXXXXX";
    // mkdtemp replaces the XXXXXX in home in place, so home then holds the real folder name used
    // below.
    if (!mkdtemp(home)) {
        std::perror("mkdtemp");
        return 1;
    }
    // Set before any child is spawned or QApplication made, so the children and this process all
    // write under the temporary folder.
    setenv("XDG_DATA_HOME", (std::string(home) + "/data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (std::string(home) + "/config").c_str(), 1);

    char today[32];
    const std::time_t now = std::time(nullptr);
    std::strftime(today, sizeof today, "%Y-%m-%d %H:%M", std::localtime(&now));
    std::printf("Strawmill benchmark, %s, Qt %s, %s\n", today, qVersion(),
                firstLineOf("/proc/cpuinfo", "model name").c_str());
    std::printf("load average at start: %s\n", loadAverage().c_str());

    std::optional<StartUp> startUp;
    if (!options.historyOnly) {
        // Runs before QApplication is constructed, while this process is still small, as
        // measureStartUp requires.
        startUp = measureStartUp(options);
        if (!startUp)
            return 1;
    }
    std::optional<InProcess> inProcess;
    // The in-process part runs unless --start-only is given, and --history-only wins when both are
    // given. The QApplication lives only for this block, but the results are kept.
    if (!options.startOnly || options.historyOnly) {
        QApplication app(argc, argv);
        inProcess = measureInProcess(options);
        if (!inProcess)
            return 1;
    }
    std::printf("load average at end: %s\n", loadAverage().c_str());

    std::vector<Row> rows;
    if (startUp)
        addStartUpRows(rows, *startUp, options.idleSeconds);
    if (inProcess)
        addInProcessRows(rows, *inProcess);
    // The table comes first, sorted by metric number, then the details of each part that ran.
    printTable(rows);
    std::printf("\nDetails\n");
    if (startUp)
        printStartUpDetails(*startUp);
    if (inProcess)
        printInProcessDetails(*inProcess);
    return 0;
}

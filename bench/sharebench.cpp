// Reading a shared set of 200 pictures into a new set: time, with the
// writing of it alongside. Run by hand (see RESULTS.md); no X server.
//   strawmill_sharebench [--runs N] [--count N]
#include "clock.h"
#include "stats.h"

#include "support/picturefolder.h"

#include "sets/importer.h"
#include "sets/share.h"
#include "sets/storage.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThreadPool>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// Returns the first line of /proc/loadavg as it stands; where that file cannot be read, the line
// stays empty.
std::string loadAverage()
{
    std::ifstream file("/proc/loadavg");
    std::string line;
    std::getline(file, line);
    return line;
}

// RUSAGE_SELF counts every thread of the process, so the CPU time of a read includes work on pool
// threads and can exceed the wall time.
double cpuSeconds()
{
    // Zero-initialised, so a failed getrusage yields 0 seconds rather than garbage.
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    // Seconds and microseconds are added separately: 1 s 600000 µs user plus 2 s 500000 µs system
    // gives 3 + 1.1 = 4.1 s.
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Prints one Markdown table row; the last column is "-" when the target starts with '-', otherwise
// yes or NO from `met`.
void row(const char *metric, const std::vector<double> &values, int decimals, const char *target, bool met)
{
    const bench::Summary s = bench::summarize(values);
    // Each %.*f takes `decimals` as its precision from the argument just before the value.
    std::printf("| %s | %.*f | %.*f - %.*f (%.*f - %.*f) | %zu | %s | %s |\n", metric, decimals, s.median, decimals,
                s.min, decimals, s.max, decimals, s.q1, decimals, s.q3, s.count, target,
                *target == '-' ? "-" : met ? "yes" : "NO");
}

// A set as a parent's import leaves it: photograph-like pictures at the size
// an import stores (the picture area at scale 2, 4:3 or upright), names in
// the three languages, and for every other picture a recorded voice of
// about two seconds.
bool makeSet(const QString &folder, const QString &root, int count, sets::Set *set)
{
    // mkpath also creates any missing parent folders.
    QDir().mkpath(folder);
    const QSize fit = sets::importFit();
    QThreadPool pool;
    std::atomic<bool> ok{true};
    QByteArray csv = "file,English,Italian,River Plate Spanish\n";
    for (int i = 0; i < count; ++i) {
        const QString name = QStringLiteral("picture-%1.jpg").arg(i, 3, 10, QLatin1Char('0'));
        csv += QStringLiteral("%1,thing %2,cosa %2,cosa %2\n").arg(name).arg(i).toUtf8();
        // Every fourth picture (0, 4, 8, ...) is upright and the rest are landscape. With a fit of
        // 800×600, upright is 450×600 and landscape is 800×600; boundedTo keeps both within the
        // fit.
        const QSize size = i % 4 == 0 ? QSize(fit.height() * 3 / 4, fit.height()) : QSize(fit.width(), fit.width() * 3 / 4);
        // Each task gets its own copies of the name, size and index; `ok` is shared by reference
        // and atomic because the tasks run at once.
        pool.start([=, &ok] {
            if (!testing::pictures::writeFile(QDir(folder).filePath(name), testing::pictures::jpeg(size.boundedTo(fit), quint32(i))))
                ok = false;
        });
    }
    // Every picture must be on disk before `ok` is read and before the import starts.
    pool.waitForDone();
    if (!ok || !testing::pictures::writeFile(QDir(folder).filePath(QStringLiteral("names.csv")), csv))
        return false;
    // The import must add every picture; a shortfall is treated as a failed setup.
    const sets::Summary summary = sets::Importer(root, folder).run();
    if (summary.added != count)
        return false;
    *set = *sets::Storage(root).load(summary.setId);
    // 16-bit mono at 22,050 Hz, as a recorded name is kept.
    const QByteArray voice = QByteArray("RIFF") + QByteArray(2 * 22050 * 2, '\x10');
    // Only even entries (0, 2, 4, ...) get a voice; for them `i % 3` cycles 0, 2, 1, 0, 2, 1.
    for (int i = 0; i < set->entries.size(); i += 2)
        if (!testing::pictures::writeFile(sets::voiceFile(*set, set->entries[i], i % 3), voice))
            return false;
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    // The application object is needed for Qt's thread pool and file classes; it needs no display.
    QCoreApplication app(argc, argv);
    int runs = 5;
    int count = 200;
    // Arguments are read in pairs, so an unknown flag is skipped together with its value and a
    // trailing flag without a value is ignored. atoi gives 0 for a non-number, and `--runs 0`
    // prints rows of zeros.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::string(argv[i]) == "--runs")
            runs = std::atoi(argv[i + 1]);
        else if (std::string(argv[i]) == "--count")
            count = std::atoi(argv[i + 1]);
    }

    std::printf("machine: %ld cores; load average at start: %s\n", ::sysconf(_SC_NPROCESSORS_ONLN),
                loadAverage().c_str());
    // The temporary folder and everything written into it are removed when `dir` goes out of
    // scope.
    QTemporaryDir dir;
    sets::Set set;
    if (!makeSet(dir.filePath(QStringLiteral("folder")), dir.filePath(QStringLiteral("home1")), count, &set)) {
        std::fprintf(stderr, "the set could not be made\n");
        return 1;
    }
    const QString zip = dir.filePath(QStringLiteral("shared.zip"));

    std::vector<double> writeSeconds, readSeconds, readCpu;
    for (int run = 0; run < runs; ++run) {
        // The file is removed so each run writes it afresh rather than onto an older one.
        QFile::remove(zip);
        long long start = bench::monotonicNs();
        const QString error = sets::shareSet(set, zip, sets::voiceFile);
        writeSeconds.push_back(double(bench::monotonicNs() - start) / 1e9);
        if (!error.isEmpty()) {
            std::fprintf(stderr, "sharing failed: %s\n", qPrintable(error));
            return 1;
        }

        // Each run imports into a new, empty home, which is deleted again at the end of the run.
        const QString root = dir.filePath(QStringLiteral("home2-%1").arg(run));
        const double cpuBefore = cpuSeconds();
        start = bench::monotonicNs();
        const sets::Summary summary = sets::sharedFileImporter(root, zip).run();
        readSeconds.push_back(double(bench::monotonicNs() - start) / 1e9);
        readCpu.push_back(cpuSeconds() - cpuBefore);
        if (summary.added != count) {
            std::fprintf(stderr, "reading failed: %s\n", qPrintable(sets::summaryLines(summary).join(u'\n')));
            return 1;
        }
        std::printf("run %d: shared in %.2f s (%.1f MB), read back in %.2f s, CPU %.2f s\n", run + 1,
                    writeSeconds.back(), double(QFileInfo(zip).size()) / 1e6, readSeconds.back(), readCpu.back());
        QDir(root).removeRecursively();
    }
    std::printf("load average at the end: %s\n\n", loadAverage().c_str());
    std::printf("| metric | median | spread: min - max (IQR) | runs | target | met? |\n|---|---:|---|---:|---|---|\n");
    const std::string readMetric = "reading a shared set of " + std::to_string(count) + " pictures into a new set (s)";
    // Only the reading row has a target: a median of 10 s or less counts as met.
    row(readMetric.c_str(), readSeconds, 2, "<= 10", bench::summarize(readSeconds).median <= 10);
    row("the same, CPU time (s)", readCpu, 2, "-", false);
    const std::string writeMetric = "sharing that set as one file (s)";
    row(writeMetric.c_str(), writeSeconds, 2, "-", false);
    return 0;
}

// Importing a folder of photographs as a picture set: time and peak memory,
// each import in a child process of its own. Run by hand (see RESULTS.md);
// no X server needed.
//   strawmill_setbench [--runs N] [--count N] [--photos DIR]
// --photos keeps the made photographs in DIR and uses them again next time.
#include "clock.h"
#include "stats.h"

#include "support/picturefolder.h"

#include "sets/importer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

constexpr QSize PhotoSize(4000, 3000); // 12 megapixels, as a phone takes them

std::string loadAverage()
{
    std::ifstream file("/proc/loadavg");
    std::string line;
    std::getline(file, line);
    return line;
}

std::string cpuModel()
{
    std::ifstream file("/proc/cpuinfo");
    std::string line;
    while (std::getline(file, line)) {
        if (line.rfind("model name", 0) == 0)
            return line.substr(line.find(':') + 2);
    }
    return "unknown";
}

QString photoName(int i)
{
    return QStringLiteral("photo-%1.jpg").arg(i, 3, 10, QLatin1Char('0'));
}

// One of the farm photographs blown up to 12 megapixels, with the fine
// grain of a camera's sensor, so that the JPEG is as large as a phone's;
// every fifth is stored on its side with an EXIF orientation, as a phone
// held upright stores it.
QByteArray makePhoto(int i)
{
    const QString source = QStringLiteral(STRAWMILL_ASSETS_DIR "/photos/%1").arg(
        QDir(QStringLiteral(STRAWMILL_ASSETS_DIR "/photos")).entryList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Name)
            .at(i % 20));
    QImage image = QImage(source).scaled(PhotoSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                       .convertToFormat(QImage::Format_RGB32);
    QRandomGenerator random{quint32(i)};
    for (int y = 0; y < image.height(); ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const quint32 r = random.generate();
            const auto grain = [r](int shift, int c) { return std::clamp(c + int((r >> shift) & 31) - 15, 0, 255); };
            line[x] = qRgb(grain(0, qRed(line[x])), grain(5, qGreen(line[x])), grain(10, qBlue(line[x])));
        }
    }
    QByteArray jpeg = testing::pictures::encoded(image, "jpeg", 92);
    jpeg.insert(2, testing::pictures::exifOrientationSegment(i % 5 == 0 ? 6 : 1));
    return jpeg;
}

bool makePhotos(const QString &folder, int count, qint64 *bytes)
{
    QDir().mkpath(folder);
    std::atomic<bool> ok{true};
    std::atomic<qint64> total{0};
    QThreadPool pool;
    for (int i = 0; i < count; ++i) {
        const QString path = QDir(folder).filePath(photoName(i));
        if (QFileInfo(path).size() > 0) {
            total += QFileInfo(path).size();
            continue;
        }
        pool.start([i, path, &ok, &total] {
            const QByteArray jpeg = makePhoto(i);
            total += jpeg.size();
            if (jpeg.isEmpty() || !testing::pictures::writeFile(path, jpeg))
                ok = false;
        });
    }
    pool.waitForDone();
    *bytes = total;
    return ok;
}

// In the child: one import; its time, its count and its own peak on stdout.
int runImport(const QString &root, const QString &folder)
{
    const long long start = bench::monotonicNs();
    const sets::Summary summary = sets::Importer(root, folder).run();
    const double seconds = double(bench::monotonicNs() - start) / 1e9;
    std::printf("%.3f %d %ld %s\n", seconds, summary.added, bench::peakResidentKb(),
                qPrintable(sets::summaryLines(summary).first()));
    return summary.error.isEmpty() || summary.added == 0 ? 0 : 1;
}

struct ChildResult {
    bool ok = false;
    double seconds = 0;  // the import, as the child timed it
    int added = 0;
    double cpuSeconds = 0;
    double peakMib = 0;     // ru_maxrss from wait4
    double selfPeakMib = 0; // VmHWM as the child read it at the end
    std::string out;
};

// Spawns this program with the arguments and waits for it. Spawned from a
// parent that holds no pictures: ru_maxrss keeps the larger of the child's
// own peak and the spawning process's size.
ChildResult runChild(const char *self, const QStringList &arguments)
{
    ChildResult result;
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0)
        return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    std::vector<QByteArray> encoded;
    for (const QString &argument : arguments)
        encoded.push_back(QFile::encodeName(argument));
    std::vector<char *> argv{const_cast<char *>(self)};
    for (QByteArray &argument : encoded)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, self, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    if (spawned != 0) {
        ::close(pipeEnds[0]);
        return result;
    }
    std::string out;
    char buffer[512];
    for (ssize_t got; (got = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
        out.append(buffer, size_t(got));
    ::close(pipeEnds[0]);
    int status = 0;
    rusage usage{};
    if (::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "the child failed: %s\n", out.c_str());
        return result;
    }
    result.out = out;
    const auto seconds = [](const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    result.cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    result.peakMib = double(usage.ru_maxrss) / 1024.0;
    result.ok = true;
    return result;
}

ChildResult importInChild(const char *self, const QString &root, const QString &folder)
{
    ChildResult result = runChild(self, {QStringLiteral("--child"), root, folder});
    long selfPeakKb = 0;
    result.ok = result.ok
        && std::sscanf(result.out.c_str(), "%lf %d %ld", &result.seconds, &result.added, &selfPeakKb) == 3;
    result.selfPeakMib = double(selfPeakKb) / 1024.0;
    return result;
}

void row(const char *metric, const std::vector<double> &values, int decimals, const char *target, bool met)
{
    const bench::Summary s = bench::summarize(values);
    std::printf("| %s | %.*f | %.*f - %.*f (%.*f - %.*f) | %zu | %s | %s |\n", metric, decimals, s.median, decimals,
                s.min, decimals, s.max, decimals, s.q1, decimals, s.q3, s.count, target,
                *target == '-' ? "-" : met ? "yes" : "NO");
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc == 4 && std::string(argv[1]) == "--child") {
        QCoreApplication app(argc, argv);
        return runImport(QFile::decodeName(argv[2]), QFile::decodeName(argv[3]));
    }
    if (argc == 4 && std::string(argv[1]) == "--make") {
        QCoreApplication app(argc, argv);
        qint64 bytes = 0;
        const bool made = makePhotos(QFile::decodeName(argv[2]), std::atoi(argv[3]), &bytes);
        std::printf("%lld\n", static_cast<long long>(bytes));
        return made ? 0 : 1;
    }
    QCoreApplication app(argc, argv);
    int runs = 3, count = 200;
    QString photos;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string arg = argv[i];
        if (arg == "--runs")
            runs = std::max(1, std::atoi(argv[i + 1]));
        else if (arg == "--count")
            count = std::max(2, std::atoi(argv[i + 1]));
        else if (arg == "--photos")
            photos = QFile::decodeName(argv[i + 1]);
    }
    QTemporaryDir scratch;
    if (photos.isEmpty())
        photos = scratch.filePath(QStringLiteral("photos"));

    std::printf("machine: %ld cores (%s); load average at start: %s\n", ::sysconf(_SC_NPROCESSORS_ONLN),
                cpuModel().c_str(), loadAverage().c_str());
    const long long madeStart = bench::monotonicNs();
    // Made in a child, so that this process stays small for the children
    // it measures.
    const ChildResult made = runChild(argv[0], {QStringLiteral("--make"), photos, QString::number(count)});
    if (!made.ok) {
        std::fprintf(stderr, "the photographs could not be made in %s\n", qPrintable(photos));
        return 1;
    }
    const double bytes = std::atof(made.out.c_str());
    std::printf("%d photographs of %dx%d, %.1f MB on average, ready in %.1f s (%s)\n", count, PhotoSize.width(),
                PhotoSize.height(), bytes / count / 1e6, double(bench::monotonicNs() - madeStart) / 1e9,
                qPrintable(photos));
    // The photographs in the page cache, as right after a copy from the phone.
    for (int i = 0; i < count; ++i) {
        QFile file(QDir(photos).filePath(photoName(i)));
        if (file.open(QIODevice::ReadOnly))
            while (!file.read(1 << 20).isEmpty()) {
            }
    }
    std::printf("this process before the runs: peak RSS %.1f MiB\n", double(bench::peakResidentKb()) / 1024.0);

    std::vector<double> seconds, cpu, peak, selfPeak;
    bool allAdded = true;
    for (int run = 0; run < runs; ++run) {
        const QString root = scratch.filePath(QStringLiteral("sets-%1").arg(run));
        const ChildResult result = importInChild(argv[0], root, photos);
        if (!result.ok) {
            std::fprintf(stderr, "run %d failed\n", run + 1);
            return 1;
        }
        allAdded = allAdded && result.added == count;
        seconds.push_back(result.seconds);
        cpu.push_back(result.cpuSeconds);
        peak.push_back(result.peakMib);
        selfPeak.push_back(result.selfPeakMib);
        std::printf("run %d: %.2f s, CPU %.2f s, peak RSS %.1f MiB (VmHWM %.1f MiB), %d pictures added\n", run + 1,
                    result.seconds, result.cpuSeconds, result.peakMib, result.selfPeakMib, result.added);
        QDir(root).removeRecursively();
    }
    // The same child with nothing to import: what the process costs by itself.
    const QString empty = scratch.filePath(QStringLiteral("empty"));
    QDir().mkpath(empty);
    const ChildResult idle = importInChild(argv[0], scratch.filePath(QStringLiteral("sets-empty")), empty);

    std::printf("load average at the end: %s\n\n", loadAverage().c_str());
    std::printf("| metric | median | spread: min - max (IQR) | runs | target | met? |\n|---|---:|---|---:|---|---|\n");
    const double worstSeconds = *std::max_element(seconds.begin(), seconds.end());
    const double worstPeak = *std::max_element(peak.begin(), peak.end());
    row("import of 200 photographs of 12 MP, wall time (s)", seconds, 2, "<= 15", worstSeconds <= 15 && allAdded);
    row("the same, CPU time of all threads (s)", cpu, 2, "-", false);
    row("the same, peak RSS of the importing process, ru_maxrss (MiB)", peak, 1, "<= 250", worstPeak <= 250);
    row("the same, VmHWM as the process read it (MiB)", selfPeak, 1, "-", false);
    row("peak RSS of that process importing an empty folder (MiB)", {idle.peakMib}, 1, "-", false);
    return 0;
}

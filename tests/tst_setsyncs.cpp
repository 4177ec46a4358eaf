// A set's files are on the disk before they take the place of the old ones:
// every rename that puts a manifest or a set's folder in place comes after
// a flush of every file it moves. Seen in the calls themselves: this test's
// own fsync, fdatasync, syncfs and renames stand in front of the C
// library's (the executable exports them, so Qt's calls come here too),
// note what they touch, and pass each call on.
#include "support/picturefolder.h"

#include "sets/importer.h"
#include "sets/setedit.h"
#include "sets/storage.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include <climits>
#include <cstdlib>

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace testing::pictures;

namespace {

using FileId = std::pair<dev_t, ino_t>;

struct Call {
    enum Kind { Flush, FlushAll, Rename } kind;
    FileId file{};                // Flush: the file; FlushAll: its file system (the inode unused)
    QByteArray to;                // Rename: where to, as an absolute path
    std::vector<std::pair<FileId, QByteArray>> moved; // Rename: the regular files it moved (a folder's all), by name
};

std::mutex calls_mutex;
std::vector<Call> calls;
bool watching = false;

template<typename F>
F real(const char *name)
{
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

void note(Call call)
{
    const std::lock_guard lock(calls_mutex);
    if (watching)
        calls.push_back(std::move(call));
}

void noteFlush(int fd, Call::Kind kind)
{
    struct stat info {};
    if (::fstat(fd, &info) == 0)
        note({kind, {info.st_dev, kind == Call::FlushAll ? ino_t(0) : info.st_ino}, {}, {}});
}

// The path with its folder's links resolved, as /proc tells a folder's.
QByteArray absolute(int folder, const char *path)
{
    QByteArray whole;
    if (path[0] == '/' || folder == AT_FDCWD) {
        whole = path;
    } else {
        char named[4096] = {};
        const ssize_t got = ::readlink(QByteArray("/proc/self/fd/" + QByteArray::number(folder)).constData(), named,
                                       sizeof named - 1);
        if (got <= 0)
            return path;
        whole = QByteArray(named, got) + '/' + path;
    }
    const qsizetype slash = whole.lastIndexOf('/');
    char resolved[PATH_MAX] = {};
    const QByteArray parent = slash > 0 ? whole.left(slash) : slash == 0 ? QByteArray("/") : QByteArray(".");
    if (!::realpath(parent.constData(), resolved))
        return whole;
    return QByteArray(resolved) + '/' + whole.mid(slash + 1);
}

// Every regular file at path, a folder's to its depth, links not followed.
void regularFiles(int folder, const char *path, const QByteArray &name, std::vector<std::pair<FileId, QByteArray>> *found)
{
    struct stat info {};
    if (::fstatat(folder, path, &info, AT_SYMLINK_NOFOLLOW) != 0)
        return;
    if (S_ISREG(info.st_mode)) {
        found->push_back({{info.st_dev, info.st_ino}, name});
        return;
    }
    if (!S_ISDIR(info.st_mode))
        return;
    const int inside = ::openat(folder, path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (inside < 0)
        return;
    DIR *entries = ::fdopendir(inside);
    if (!entries) {
        ::close(inside);
        return;
    }
    while (const dirent *entry = ::readdir(entries)) {
        if (qstrcmp(entry->d_name, ".") != 0 && qstrcmp(entry->d_name, "..") != 0)
            regularFiles(inside, entry->d_name, name + '/' + entry->d_name, found);
    }
    ::closedir(entries);
}

void noteRename(int fromFolder, const char *from, int toFolder, const char *to)
{
    {
        const std::lock_guard lock(calls_mutex);
        if (!watching)
            return;
    }
    Call call{Call::Rename, {}, absolute(toFolder, to), {}};
    regularFiles(fromFolder, from, QByteArray(from), &call.moved);
    note(std::move(call));
}

} // namespace

extern "C" {

int fsync(int fd)
{
    noteFlush(fd, Call::Flush);
    return real<int (*)(int)>("fsync")(fd);
}

int fdatasync(int fd)
{
    noteFlush(fd, Call::Flush);
    return real<int (*)(int)>("fdatasync")(fd);
}

int syncfs(int fd)
{
    noteFlush(fd, Call::FlushAll);
    return real<int (*)(int)>("syncfs")(fd);
}

int rename(const char *from, const char *to)
{
    noteRename(AT_FDCWD, from, AT_FDCWD, to);
    return real<int (*)(const char *, const char *)>("rename")(from, to);
}

int renameat(int fromFolder, const char *from, int toFolder, const char *to)
{
    noteRename(fromFolder, from, toFolder, to);
    return real<int (*)(int, const char *, int, const char *)>("renameat")(fromFolder, from, toFolder, to);
}

int renameat2(int fromFolder, const char *from, int toFolder, const char *to, unsigned int flags)
{
    noteRename(fromFolder, from, toFolder, to);
    return real<int (*)(int, const char *, int, const char *, unsigned int)>("renameat2")(fromFolder, from, toFolder,
                                                                                        to, flags);
}

} // extern "C"

namespace {

void startWatching()
{
    const std::lock_guard lock(calls_mutex);
    calls.clear();
    watching = true;
}

std::vector<Call> stopWatching()
{
    const std::lock_guard lock(calls_mutex);
    watching = false;
    return std::move(calls);
}

// Each file moved to `target` that had no flush of its own (nor of its
// whole file system) before the rename, by the name it was moved under;
// empty when all had. "no rename" when nothing was put there at all.
QStringList movedUnflushed(const std::vector<Call> &seen, const QByteArray &target)
{
    QStringList unflushed;
    std::set<FileId> flushed;
    std::set<dev_t> flushedAll;
    bool renamed = false;
    for (const Call &call : seen) {
        if (call.kind == Call::Flush) {
            flushed.insert(call.file);
        } else if (call.kind == Call::FlushAll) {
            flushedAll.insert(call.file.first);
        } else if (call.to == target) {
            renamed = true;
            for (const auto &[file, name] : call.moved) {
                if (!flushed.count(file) && !flushedAll.count(file.first))
                    unflushed << QFile::decodeName(name);
            }
        }
    }
    if (!renamed)
        unflushed << QStringLiteral("no rename");
    return unflushed;
}

QString importFolder(const QString &root, const QString &folder)
{
    QDir().mkpath(folder);
    for (quint32 seed = 1; seed <= 3; ++seed)
        writeFile(QDir(folder).filePath(QStringLiteral("animal%1.jpg").arg(seed)), jpeg(QSize(80, 60), seed));
    return sets::Importer(root, folder).run().setId;
}

} // namespace

class SetSyncsTest : public QObject {
    Q_OBJECT

private slots:
    void everyFileIsFlushedBeforeItTakesItsPlace_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("a folder imported") << "import";
        QTest::newRow("a set renamed") << "rename";
        QTest::newRow("names saved") << "names";
        QTest::newRow("an edit saved") << "edit";
    }
    void everyFileIsFlushedBeforeItTakesItsPlace()
    {
        QFETCH(QString, change);
        QTemporaryDir base;
        const QString root = QDir(base.path()).canonicalPath() + QStringLiteral("/sets");
        const QString folder = base.filePath(QStringLiteral("farm"));
        QString id;
        if (change != QLatin1String("import")) {
            id = importFolder(root, folder);
            QVERIFY(!id.isEmpty());
        }
        sets::Storage storage(root);
        QString error;
        bool done = false;
        QByteArray target;
        startWatching();
        if (change == QLatin1String("import")) {
            id = importFolder(root, folder);
            done = !id.isEmpty();
            target = QFile::encodeName(QDir(root).absoluteFilePath(id));
        } else if (change == QLatin1String("rename")) {
            done = storage.rename(id, QStringLiteral("Grandma's farm"), &error);
            target = QFile::encodeName(QDir(root).absoluteFilePath(id + QStringLiteral("/manifest.json")));
        } else if (change == QLatin1String("names")) {
            QList<sets::Entry> entries = storage.load(id)->entries;
            entries[0].names.italian = QStringLiteral("Mucca");
            done = storage.saveNames(id, entries, &error);
            target = QFile::encodeName(QDir(root).absoluteFilePath(id + QStringLiteral("/manifest.json")));
        } else {
            sets::SetEdit edit(*storage.load(id), {});
            QCOMPARE(edit.rename(1, sets::English, QStringLiteral("Piglet")), QString());
            edit.setVoice(0, sets::English, QByteArray("RIFF a cow"));
            done = edit.save(&error);
            target = QFile::encodeName(QDir(root).absoluteFilePath(id));
        }
        const std::vector<Call> seen = stopWatching();
        QVERIFY2(done, qPrintable(error));
        const QStringList unflushed = movedUnflushed(seen, target);
        QVERIFY2(unflushed.isEmpty(), qPrintable(QStringLiteral("put in place unflushed: ") + unflushed.join(QStringLiteral(", "))));
    }
};

QTEST_GUILESS_MAIN(SetSyncsTest)
#include "tst_setsyncs.moc"

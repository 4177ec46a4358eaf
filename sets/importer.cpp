#include "sets/importer.h"

#include "sets/files.h"
#include "sets/formats.h"
#include "sets/lockedfolder.h"
#include "sets/manifest.h"
#include "sets/namescsv.h"
#include "sets/picture.h"
#include "sets/storage.h"
#include "sets/voices.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImageReader>
#include <QLockFile>
#include <QThread>
#include <QThreadPool>
#include <QUuid>

#include <algorithm>
#include <array>
#include <cstdio>
#include <atomic>
#include <cerrno>
#include <future>
#include <memory>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sets {

namespace {

// Decoded pictures in memory at once: a few photographs at the reduced size
// each, or one very large picture of a format that decodes only whole.
constexpr qint64 DecodeBudgetBytes = 512LL * 1024 * 1024;

// Inside the work folder: what another reader gathered, gone before the
// set is whole.
constexpr auto GatheredFolder = ".gathered";

const QString Damaged = QStringLiteral("damaged");
const QString Link = QStringLiteral("a link to another file");
const QString NotAFile = QStringLiteral("not an ordinary file");
const QString Empty = QStringLiteral("empty file");
const QString Unreadable = QStringLiteral("could not be read");

QString tooManyPixels() { return QStringLiteral("over %1 megapixels").arg(MaxPixels / 1000000); }
QString tooLarge() { return QStringLiteral("over %1 MB").arg(MaxFileBytes / (1024 * 1024)); }
QString setFull() { return QStringLiteral("a set takes at most %L1 pictures").arg(MaxPictures); }

QString noSet(const QString &why) { return QStringLiteral("No set was made: ") + why; }

QString writeFailure(int error)
{
    if (error == ENOSPC || error == EDQUOT)
        return noSet(QStringLiteral("the disk is full."));
    return noSet(QStringLiteral("the pictures could not be stored (%1).").arg(files::errorText(error)));
}

struct Candidate {
    QByteArray fileName; // as on disk
    QString file;        // as shown
    QString name;        // made from the file name
    Names names;         // from names.csv
    qint64 modified = 0; // nanoseconds
    std::array<QByteArray, 3> voices; // recorded voices a shared file brought, beside fileName
};

struct Accepted {
    qsizetype candidate;
    QByteArray storedAs;
    QSize size;
};

// A folder name under the storage root made from the set's name: readable in
// a file manager, safe in a path.
QString idFrom(const QString &name)
{
    const QString plain = name.normalized(QString::NormalizationForm_KD).toLower();
    QString id;
    for (const QChar c : plain) {
        if ((c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9')))
            id += c;
        else if (c.category() == QChar::Mark_NonSpacing)
            continue; // the accent of a decomposed letter
        else if (!id.endsWith(QLatin1Char('-')) && !id.isEmpty())
            id += QLatin1Char('-');
        if (id.size() >= 40)
            break;
    }
    while (id.endsWith(QLatin1Char('-')))
        id.chop(1);
    return id.isEmpty() ? QStringLiteral("pictures") : id;
}

QString reasonFor(const StoredPicture &stored)
{
    using Outcome = StoredPicture::Outcome;
    switch (stored.outcome) {
    case Outcome::NotAPicture: return formats::reason(stored.kind);
    case Outcome::Damaged: return Damaged;
    case Outcome::Empty: return Empty;
    case Outcome::TooLarge: return tooLarge();
    case Outcome::TooManyPixels: return tooManyPixels();
    case Outcome::Link: return Link;
    case Outcome::NotAFile: return NotAFile;
    case Outcome::Unreadable:
    case Outcome::Stored:
    case Outcome::WriteFailed: break;
    }
    return Unreadable;
}

// Renames without replacing: a set of that id made meanwhile (by another
// instance) stays whole.
int renameNoReplace(int fromFolder, const QByteArray &from, int toFolder, const QByteArray &to)
{
    if (::renameat2(fromFolder, from.constData(), toFolder, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // A file system without RENAME_NOREPLACE.
    struct stat info {};
    if (::fstatat(toFolder, to.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0)
        return EEXIST;
    return ::renameat(fromFolder, from.constData(), toFolder, to.constData()) == 0 ? 0 : errno;
}

// The names table's name as it is in the folder: "names.csv" if it is
// there, else the first name that differs from it only in letter case.
QByteArray namesFileIn(int folder)
{
    DIR *listing = ::fdopendir(::fcntl(folder, F_DUPFD_CLOEXEC, 0));
    if (!listing)
        return {};
    ::rewinddir(listing);
    QByteArray found;
    while (const dirent *entry = ::readdir(listing)) {
        const QByteArray name(entry->d_name);
        if (name == NamesFileName) {
            found = name;
            break;
        }
        if (found.isEmpty() && name.compare(NamesFileName, Qt::CaseInsensitive) == 0)
            found = name;
    }
    ::closedir(listing);
    return found;
}

// The parent's folder: its pictures, its names.csv, the set named after it.
// False, with summary.error set, when it cannot be read.
bool gatherFolder(const QString &sourceFolder, Summary &summary, files::Descriptor &folder,
                  std::vector<Candidate> &candidates, std::vector<VoiceFile> &voiceFiles, QString &setName)
{
    // The folder as chosen; its own files are looked at through this
    // descriptor, never through a path that a link could lead elsewhere.
    const QString folderPath = QFileInfo(sourceFolder).canonicalFilePath();
    folder = folderPath.isEmpty() ? files::Descriptor() : files::openFolder(folderPath);
    if (!folder.isOpen()) {
        summary.error = noSet(QStringLiteral("the folder cannot be read."));
        return false;
    }

    // The names table first: its names decide which files clash. A table
    // saved as "Names.CSV" counts too.
    NamesTable table;
    const QByteArray namesFile = namesFileIn(folder.get());
    if (!namesFile.isEmpty()) {
        const QString shown = QFile::decodeName(namesFile);
        QByteArray csv;
        bool tooBig = false;
        struct stat info {};
        if (::fstatat(folder.get(), namesFile.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            summary.skipped.append({shown, Unreadable});
        else if (S_ISLNK(info.st_mode))
            summary.skipped.append({shown, Link});
        else if (!S_ISREG(info.st_mode))
            summary.skipped.append({shown, NotAFile});
        else if (files::readSmallFileAt(folder.get(), namesFile, MaxNamesFileBytes, &csv, &tooBig))
            table = parseNamesCsv(csv);
        else
            summary.skipped.append(
                {shown, tooBig ? QStringLiteral("over %1 MB").arg(MaxNamesFileBytes / (1024 * 1024)) : Unreadable});
        for (const QString &problem : std::as_const(table.problems))
            summary.skipped.append({shown, problem});
        if (!table.rows.isEmpty())
            summary.namesFile = shown;
    }

    // The folder's own entries; subfolders and hidden files are not the
    // parent's pictures and are passed over without a word.
    {
        DIR *listing = ::fdopendir(::fcntl(folder.get(), F_DUPFD_CLOEXEC, 0));
        if (!listing) {
            summary.error = noSet(QStringLiteral("the folder cannot be read."));
            return false;
        }
        ::rewinddir(listing);
        while (const dirent *entry = ::readdir(listing)) {
            const QByteArray fileName(entry->d_name);
            if (fileName.startsWith('.'))
                continue;
            if (fileName == namesFile)
                continue;
            const QString file = QFile::decodeName(fileName);
            struct stat info {};
            if (::fstatat(folder.get(), fileName.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
                summary.skipped.append({file, Unreadable});
                continue;
            }
            if (S_ISDIR(info.st_mode))
                continue;
            if (S_ISLNK(info.st_mode)) {
                summary.skipped.append({file, Link});
                continue;
            }
            if (!S_ISREG(info.st_mode)) {
                summary.skipped.append({file, NotAFile});
                continue;
            }
            if (QFile::encodeName(file) != fileName) {
                summary.skipped.append({file, QStringLiteral("the file's name is not readable text")});
                continue;
            }
            // A sound beside a picture is that picture's recorded name.
            if (isVoiceFileName(file)) {
                voiceFiles.push_back({fileName, file});
                continue;
            }
            Candidate candidate;
            candidate.fileName = fileName;
            candidate.file = file;
            candidate.modified = qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
            const QFileInfo parts(file);
            candidate.name = readableName(parts.suffix().isEmpty() ? file : parts.completeBaseName());
            candidate.names = table.rows.value(file.normalized(QString::NormalizationForm_C)).names;
            // A file name of blanks and dashes only: the first name the table gives.
            for (const QString *given : {&candidate.names.english, &candidate.names.italian,
                                         &candidate.names.riverPlate}) {
                if (candidate.name.isEmpty())
                    candidate.name = *given;
            }
            if (candidate.name.isEmpty()) {
                summary.skipped.append({file, QStringLiteral("no name can be made from the file's name")});
                continue;
            }
            candidates.push_back(candidate);
        }
        ::closedir(listing);
    }
    // Oldest first: of two files with the same name, the one that came
    // into the folder first is kept; the same for the files beyond the limit.
    std::sort(candidates.begin(), candidates.end(), [](const Candidate &a, const Candidate &b) {
        return a.modified != b.modified ? a.modified < b.modified : a.fileName < b.fileName;
    });

    setName = readableName(QFileInfo(folderPath).fileName());
    if (setName.isEmpty())
        setName = QStringLiteral("Pictures");
    return true;
}

// What another reader gathered into a folder inside the set being made.
bool gatherOther(const Gatherer &gather, const QString &into, const std::function<bool()> &keepGoing,
                 Summary &summary, files::Descriptor &folder, std::vector<Candidate> &candidates, QString &setName)
{
    if (::mkdir(QFile::encodeName(into).constData(), 0755) != 0) {
        summary.error = writeFailure(errno);
        return false;
    }
    const Gathered gathered = gather(into, keepGoing);
    if (gathered.cancelled) {
        summary.cancelled = true;
        summary.error = noSet(QStringLiteral("the import was cancelled."));
        return false;
    }
    if (!gathered.error.isEmpty()) {
        summary.error = noSet(gathered.error);
        return false;
    }
    folder = files::openFolder(into);
    if (!folder.isOpen()) {
        summary.error = writeFailure(errno);
        return false;
    }
    summary.skipped += gathered.skipped;
    for (qsizetype i = 0; i < gathered.items.size(); ++i) {
        const Gathered::Item &item = gathered.items[i];
        Candidate candidate;
        candidate.fileName = QFile::encodeName(item.file);
        candidate.file = item.shownAs;
        candidate.name = item.name;
        candidate.names = item.names;
        candidate.modified = i; // the order the reader found them in
        for (size_t language = 0; language < item.voices.size(); ++language)
            candidate.voices[language] = QFile::encodeName(item.voices[language]);
        if (candidate.name.isEmpty())
            candidate.name = readableName(QFileInfo(item.file).completeBaseName());
        if (candidate.name.isEmpty())
            summary.skipped.append({item.shownAs, QStringLiteral("no name can be made from the file's name")});
        else
            candidates.push_back(candidate);
    }
    setName = gathered.setName.isEmpty() ? QStringLiteral("Pictures") : gathered.setName;
    return true;
}

} // namespace

QStringList summaryLines(const Summary &summary)
{
    QStringList lines;
    if (summary.error.isEmpty()) {
        lines << (summary.added == 1 ? QStringLiteral("1 picture added")
                                     : QStringLiteral("%1 pictures added").arg(summary.added));
        if (summary.named > 0 && !summary.namesFile.isEmpty())
            lines << (summary.named == 1 ? QStringLiteral("Names taken from %1 for 1 picture").arg(summary.namesFile)
                                         : QStringLiteral("Names taken from %1 for %2 pictures")
                                               .arg(summary.namesFile)
                                               .arg(summary.named));
    } else {
        lines << summary.error;
    }
    for (const Skipped &skipped : summary.skipped)
        lines << skipped.file + QStringLiteral(": ") + skipped.reason;
    return lines;
}

Importer::Importer(const QString &storageRoot, const QString &sourceFolder, QSize fitInto)
    : m_storageRoot(QDir::cleanPath(QDir(storageRoot).absolutePath()))
    , m_sourceFolder(sourceFolder)
    , m_fitInto(fitInto.isValid() && !fitInto.isEmpty() ? fitInto : importFit())
{
}

Importer::Importer(const QString &storageRoot, const Gatherer &gather, QSize fitInto)
    : m_storageRoot(QDir::cleanPath(QDir(storageRoot).absolutePath()))
    , m_gather(gather)
    , m_fitInto(fitInto.isValid() && !fitInto.isEmpty() ? fitInto : importFit())
{
}

Summary Importer::run(const std::function<bool(int, int)> &progress)
{
    Summary summary;
    const auto report = [&](int done, int total) { return !progress || progress(done, total); };
    const auto finish = [&summary] {
        std::stable_sort(summary.skipped.begin(), summary.skipped.end(),
                         [](const Skipped &a, const Skipped &b) { return compareNames(a.file, b.file) < 0; });
        return summary;
    };

    LockedFolder work(m_storageRoot, QLatin1String(Storage::ImportPrefix));
    files::Descriptor folder;
    std::vector<Candidate> candidates;
    std::vector<VoiceFile> voiceFiles; // sounds beside the pictures of a folder
    QString setName;
    if (m_gather) {
        // Unpacked inside the set's own work folder: whatever happens, it
        // goes with it.
        if (const int error = work.create()) {
            summary.error = writeFailure(error);
            return finish();
        }
        // Asked often while unpacking: the window hears of it now and then.
        QElapsedTimer sinceReport;
        bool goOn = true;
        const auto keepGoing = [&] {
            if (!sinceReport.isValid() || sinceReport.elapsed() >= 50) {
                goOn = report(0, 0);
                sinceReport.start();
            }
            return goOn;
        };
        if (!gatherOther(m_gather, work.path() + QLatin1Char('/') + QLatin1String(GatheredFolder), keepGoing,
                         summary, folder, candidates, setName))
            return finish();
    } else if (!gatherFolder(m_sourceFolder, summary, folder, candidates, voiceFiles, setName)) {
        return finish();
    }
    const int total = int(candidates.size());
    if (!report(0, total)) {
        summary.cancelled = true;
        summary.error = noSet(QStringLiteral("the import was cancelled."));
        return finish();
    }

    if (const int error = work.isCreated() ? 0 : work.create()) {
        summary.error = writeFailure(error);
        return finish();
    }

    // A photograph is decoded at a fraction of its size; a large picture of
    // another format needs its whole size once.
    if (QImageReader::allocationLimit() < 1024)
        QImageReader::setAllocationLimit(1024);

    MemoryBudget budget(DecodeBudgetBytes);
    auto stop = std::make_shared<std::atomic<bool>>(false);
    // Last, so that it is gone (its tasks done) before what they use.
    QThreadPool pool;
    pool.setMaxThreadCount(std::clamp(QThread::idealThreadCount(), 1, 4));
    const qsizetype window = qsizetype(pool.maxThreadCount()) * 2;
    std::vector<std::future<StoredPicture>> results(candidates.size());
    const auto storedName = [](qsizetype index) { return QByteArray("c") + QByteArray::number(index) + ".jpg"; };
    qsizetype submitted = 0;
    const auto submit = [&](qsizetype index) {
        auto promise = std::make_shared<std::promise<StoredPicture>>();
        results[size_t(index)] = promise->get_future();
        const Candidate &candidate = candidates[size_t(index)];
        pool.start([promise, stop, &budget, fd = folder.get(), out = work.fd(), fileName = candidate.fileName,
                    fit = m_fitInto, outName = storedName(index), keepPlain = bool(m_gather)] {
            if (stop->load()) {
                promise->set_value(StoredPicture{});
                return;
            }
            promise->set_value(storePicture(fd, fileName, fit, out, outName, budget, keepPlain));
        });
    };

    std::vector<Accepted> accepted;
    std::array<QHash<QString, QString>, 4> taken; // file-made name, then per language: folded name -> file
    for (qsizetype index = 0; index < qsizetype(candidates.size()); ++index) {
        while (submitted < qsizetype(candidates.size()) && submitted - index < window
               && qsizetype(accepted.size()) < MaxPictures)
            submit(submitted++);
        const Candidate &candidate = candidates[size_t(index)];
        if (qsizetype(accepted.size()) >= MaxPictures) {
            summary.skipped.append({candidate.file, setFull()});
            if (index < submitted) {
                results[size_t(index)].wait();
                ::unlinkat(work.fd(), storedName(index).constData(), 0);
            }
        } else {
            const StoredPicture stored = results[size_t(index)].get();
            if (stored.outcome == StoredPicture::Outcome::WriteFailed) {
                stop->store(true);
                pool.waitForDone();
                summary.error = writeFailure(stored.writeError);
                summary.skipped.clear();
                return finish();
            }
            if (stored.outcome != StoredPicture::Outcome::Stored) {
                summary.skipped.append({candidate.file, reasonFor(stored)});
            } else {
                // The file's own name and the name in each language: any
                // of them taken already makes the picture ambiguous.
                Entry entry;
                entry.name = candidate.name;
                entry.names = candidate.names;
                const std::array<QString, 4> keys = {entry.name.toCaseFolded(), entry.nameFor(English).toCaseFolded(),
                                                     entry.nameFor(Italian).toCaseFolded(),
                                                     entry.nameFor(RiverPlate).toCaseFolded()};
                QString clash;
                for (size_t k = 0; k < keys.size() && clash.isEmpty(); ++k)
                    clash = taken[k].value(keys[k]);
                if (!clash.isEmpty()) {
                    summary.skipped.append({candidate.file, QStringLiteral("same name as ") + clash});
                    ::unlinkat(work.fd(), storedName(index).constData(), 0);
                } else {
                    for (size_t k = 0; k < keys.size(); ++k)
                        taken[k].insert(keys[k], candidate.file);
                    accepted.push_back({index, storedName(index), stored.size});
                }
            }
        }
        if (!report(int(index + 1), total)) {
            stop->store(true);
            pool.waitForDone();
            summary.cancelled = true;
            summary.error = noSet(QStringLiteral("the import was cancelled."));
            summary.skipped.clear();
            return finish();
        }
    }
    pool.waitForDone();

    if (accepted.size() < size_t(MinPictures)) {
        summary.error = noSet(QStringLiteral("a set needs at least %1 pictures.").arg(MinPictures));
        return finish();
    }

    // The entries in the order of their names; the ids follow that order.
    std::stable_sort(accepted.begin(), accepted.end(), [&](const Accepted &a, const Accepted &b) {
        return compareNames(candidates[size_t(a.candidate)].name, candidates[size_t(b.candidate)].name) < 0;
    });

    Set set;
    set.name = setName;
    for (size_t i = 0; i < accepted.size(); ++i) {
        const Candidate &candidate = candidates[size_t(accepted[i].candidate)];
        Entry entry;
        entry.id = QString::number(i + 1);
        entry.name = candidate.name;
        entry.names = candidate.names;
        entry.picture = entry.id + QStringLiteral(".jpg");
        entry.size = accepted[i].size;
        entry.sourceFile = candidate.file;
        if (::renameat(work.fd(), accepted[i].storedAs.constData(), work.fd(),
                       QFile::encodeName(entry.picture).constData())
            != 0) {
            summary.error = writeFailure(errno);
            summary.skipped.clear();
            return finish();
        }
        // The voices a shared file brought, beside the picture under the
        // names the game looks for.
        for (int language = 0; language < 3; ++language) {
            const QByteArray &voice = candidate.voices[size_t(language)];
            if (voice.isEmpty())
                continue;
            QByteArray bytes;
            if (!files::readSmallFileAt(folder.get(), voice, MaxFileBytes, &bytes)) {
                summary.skipped.append({QFile::decodeName(voice), Unreadable});
                continue;
            }
            const QByteArray name = QFile::encodeName(voiceFileName(entry.id, language));
            if (const int error = files::writeNewFileAt(work.fd(), name, bytes, false)) {
                summary.error = writeFailure(error);
                summary.skipped.clear();
                return finish();
            }
        }
        set.entries.append(entry);
    }
    if (const int error = importVoices(folder.get(), work.fd(), voiceFiles, set.entries, summary.skipped)) {
        summary.error = writeFailure(error);
        summary.skipped.clear();
        return finish();
    }
    if (m_gather && !files::removeTree(work.path() + QLatin1Char('/') + QLatin1String(GatheredFolder))) {
        summary.error = writeFailure(errno);
        summary.skipped.clear();
        return finish();
    }
    if (const int error = files::writeNewFileAt(work.fd(), ManifestFileName, writeManifest(set), true)) {
        summary.error = writeFailure(error);
        summary.skipped.clear();
        return finish();
    }
    // Every picture on the disk before the set appears: after a power cut a
    // set is whole or not there.
    if (::syncfs(work.fd()) != 0) {
        summary.error = writeFailure(errno);
        summary.skipped.clear();
        return finish();
    }

    const files::Descriptor root = files::openFolder(m_storageRoot, true);
    const QString base = idFrom(set.name);
    QString id;
    for (int n = 1; n <= 1000; ++n) {
        const QString tried = n == 1 ? base : base + QLatin1Char('-') + QString::number(n);
        const int error = renameNoReplace(root.get(), work.name(), root.get(), QFile::encodeName(tried));
        if (error == 0) {
            id = tried;
            break;
        }
        if (error != EEXIST && error != ENOTEMPTY) {
            summary.error = writeFailure(error);
            summary.skipped.clear();
            return finish();
        }
    }
    if (id.isEmpty()) {
        summary.error = writeFailure(EEXIST);
        summary.skipped.clear();
        return finish();
    }
    work.keep();
    ::fsync(root.get());
    summary.setId = id;
    summary.added = int(set.entries.size());
    if (!summary.namesFile.isEmpty())
        summary.named = int(std::count_if(set.entries.cbegin(), set.entries.cend(), [](const Entry &entry) {
            return !entry.names.english.isEmpty() || !entry.names.italian.isEmpty() || !entry.names.riverPlate.isEmpty();
        }));
    return finish();
}

} // namespace sets

/*
 * Keeps each imported set in a folder under the root, named by its id, and reads it back through
 * the opened folder and its size-capped manifest. Every edit goes through rewrite, which loads the
 * set, lets a callback change the copy and replaces only the manifest. Removal renames the folder
 * under RemovedPrefix so it drops out of list at once, and removeLeftovers later deletes such
 * folders, unlocked import folders and files no manifest names.
 */
#include "sets/storage.h"

#include "sets/files.h"
#include "sets/manifest.h"
#include "sets/replacing.h"
#include "sets/voices.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QHash>
#include <QLockFile>
#include <QUuid>

#include <algorithm>

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>

namespace sets {

namespace {

QString failedWith(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return text;
}

} // namespace

// The root is made absolute and clean once, so every path built from it by plain concatenation is
// absolute too.
Storage::Storage(const QString &root) : m_root(QDir::cleanPath(QDir(root).absolutePath())) {}

QList<Set> Storage::list() const
{
    QList<Set> sets;
    const QStringList folders = QDir(m_root).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QString &id : folders) {
        // Folders whose name isSafeSetId refuses are never loaded, and those that fail to load are
        // left out without a word.
        if (!isSafeSetId(id))
            continue;
        if (std::optional<Set> set = load(id))
            sets.append(*set);
    }
    // Ties in compareNames are broken by id, so two sets both named "Farm" always come in the same
    // order.
    std::sort(sets.begin(), sets.end(), [](const Set &a, const Set &b) {
        const int byName = compareNames(a.name, b.name);
        return byName != 0 ? byName < 0 : a.id < b.id;
    });
    return sets;
}

std::optional<Set> Storage::load(const QString &id, QString *why) const
{
    if (!isSafeSetId(id)) {
        if (why)
            *why = QStringLiteral("not a set's name");
        return std::nullopt;
    }
    const QString folder = m_root + QLatin1Char('/') + id;
    // The set's folder itself, not a link to somewhere else.
    const files::Descriptor fd = files::openFolder(folder);
    if (!fd.isOpen()) {
        if (why)
            *why = QStringLiteral("no such set");
        return std::nullopt;
    }
    QByteArray bytes;
    bool tooLarge = false;
    // Read through the folder's descriptor with MaxManifestBytes as the cap; tooLarge tells an
    // oversized manifest apart from a missing one.
    if (!files::readSmallFileAt(fd.get(), ManifestFileName, MaxManifestBytes, &bytes, &tooLarge)) {
        if (why)
            *why = tooLarge ? QStringLiteral("manifest too large") : QStringLiteral("no manifest");
        return std::nullopt;
    }
    return readManifest(bytes, id, folder, why);
}

bool Storage::takeOut(const QString &id, QString *error)
{
    // Loading first refuses an unsafe id or a missing or damaged set, and fills error with why.
    if (!load(id, error))
        return false;
    // Out of the list in one step; the files go after, with the leftovers
    // of a crash.
    const QString removed = m_root + QLatin1Char('/') + QLatin1String(RemovedPrefix) + id + QLatin1Char('-')
        + QUuid::createUuid().toString(QUuid::Id128).left(12);
    // One rename within the root: the set either keeps its folder or is gone from list at once.
    // The random 12-character suffix lets the same id be taken out again before the leftovers are
    // cleared.
    if (std::rename(QFile::encodeName(m_root + QLatin1Char('/') + id).constData(),
                    QFile::encodeName(removed).constData())
        != 0) {
        failedWith(error, files::errorText(errno));
        return false;
    }
    return true;
}

bool Storage::rewrite(const QString &id, const std::function<bool(Set &, QString *)> &change, QString *error)
{
    std::optional<Set> set = load(id, error);
    if (!set)
        return false;
    // The callback edits the loaded copy; when it returns false, the manifest is untouched and
    // error is as the callback left it.
    if (!change(*set, error))
        return false;
    const QString failure = files::replaceFile(set->folder + QLatin1Char('/') + QLatin1String(ManifestFileName),
                                               writeManifest(*set));
    if (!failure.isEmpty()) {
        failedWith(error, failure);
        return false;
    }
    return true;
}

bool Storage::rename(const QString &id, const QString &name, QString *error)
{
    return rewrite(
        id,
        [&name](Set &set, QString *why) {
            // NFC and then simplified: "  Farm \t Animals " becomes "Farm Animals", and a name of
            // only spaces becomes empty and is refused.
            const QString tidy = name.normalized(QString::NormalizationForm_C).simplified();
            if (tidy.isEmpty() || tidy.size() > MaxNameLength) {
                failedWith(why, QStringLiteral("A set's name needs 1 to %1 characters.").arg(MaxNameLength));
                return false;
            }
            set.name = tidy;
            return true;
        },
        error);
}

bool Storage::saveNames(const QString &id, const QList<Entry> &entries, QString *error)
{
    return rewrite(
        id,
        [&entries](Set &set, QString *why) {
            // Entries indexed by id for one lookup each. An unknown id refuses the whole save, and
            // because only the loaded copy was changed, nothing is written.
            QHash<QString, qsizetype> index;
            for (qsizetype i = 0; i < set.entries.size(); ++i)
                index.insert(set.entries.at(i).id, i);
            const auto tidy = [](const QString &text) {
                return text.normalized(QString::NormalizationForm_C).simplified();
            };
            for (const Entry &given : entries) {
                const auto at = index.constFind(given.id);
                if (at == index.constEnd()) {
                    failedWith(why, QStringLiteral("No picture %1 in this set.").arg(given.id));
                    return false;
                }
                Entry &entry = set.entries[*at];
                const Names names{tidy(given.names.english), tidy(given.names.italian), tidy(given.names.riverPlate)};
                const QString name = tidy(given.name);
                // The length check is on the tidied text, so leading, trailing and repeated spaces
                // do not count against MaxNameLength.
                for (const QString *text : {&names.english, &names.italian, &names.riverPlate, &name}) {
                    if (text->size() > MaxNameLength) {
                        failedWith(why, QStringLiteral("A name can have at most %1 characters.").arg(MaxNameLength));
                        return false;
                    }
                }
                // Author and licence are measured before trimming, unlike the names.
                if (given.author.size() > 1024 || given.licence.size() > 1024) {
                    failedWith(why, QStringLiteral("An author or licence can have at most 1024 characters."));
                    return false;
                }
                entry.names = names;
                // An empty tidied name keeps the entry's current one, while empty names for a
                // language are stored as empty.
                if (!name.isEmpty())
                    entry.name = name;
                entry.author = given.author.trimmed();
                entry.licence = given.licence.trimmed();
            }
            return true;
        },
        error);
}

namespace {

// Files in a set's folder that its manifest no longer names: pictures an
// edit took out, kept while a game in progress could still show them.
void removeUnlisted(const Set &set)
{
    // The manifest, each entry's picture file name and one voice name per language are kept. Any
    // other file directly in the folder goes, hidden ones included; subfolders are not listed and
    // stay.
    QSet<QString> listed{QString::fromLatin1(ManifestFileName)};
    for (const Entry &entry : set.entries) {
        listed.insert(QFileInfo(entry.picture).fileName());
        for (int language = 0; language < LanguageCount; ++language)
            listed.insert(voiceFileName(entry.id, language));
    }
    const QDir folder(set.folder);
    for (const QString &name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (!listed.contains(name))
            QFile::remove(folder.filePath(name));
    }
}

} // namespace

void Storage::removeLeftovers()
{
    // A set whose save stopped between its two renames is put back whole
    // before any work folder goes.
    recoverReplaced(m_root);
    const QDir root(m_root);
    for (const QString &id : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks)) {
        // Only a set that loads whole: a damaged one is never pruned.
        if (const std::optional<Set> set = load(id))
            removeUnlisted(*set);
    }
    // A second listing, with Hidden, because the work folders' names begin with a dot and the
    // first listing leaves them out.
    const QStringList hidden = root.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &name : hidden) {
        const QString path = m_root + QLatin1Char('/') + name;
        if (name.startsWith(QLatin1String(RemovedPrefix))) {
            files::removeTree(path);
        } else if (name.startsWith(QLatin1String(ImportPrefix)) && !name.endsWith(QLatin1String(".lock"))) {
            // An import holds the lock beside its folder while it works; a
            // lock whose process is gone is stale and taken over at once.
            QLockFile lock(path + QStringLiteral(".lock"));
            lock.setStaleLockTime(0);
            // tryLock(0) does not wait: the lock of a live import is refused, and its folder is
            // left for a later run.
            if (lock.tryLock(0)) {
                files::removeTree(path);
                lock.unlock();
            }
        } else if (name.startsWith(QLatin1String(ImportPrefix)) && name.endsWith(QLatin1String(".lock"))
                   && !root.exists(name.chopped(5))) {
            QLockFile lock(path);
            lock.setStaleLockTime(0);
            if (lock.tryLock(0))
                lock.unlock(); // removes the file
        }
    }
}

} // namespace sets

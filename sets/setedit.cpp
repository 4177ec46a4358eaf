#include "sets/setedit.h"

#include "sets/files.h"
#include "sets/lockedfolder.h"
#include "sets/manifest.h"
#include "sets/replacing.h"
#include "sets/storage.h"
#include "sets/voices.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sets {

namespace {

// The built-in set's voices are made anew beside their folder.
const QString VoicesWorkPrefix = QStringLiteral(".voices-");

QString tidy(const QString &text)
{
    return text.normalized(QString::NormalizationForm_C).simplified();
}

QString *nameIn(Entry &entry, int language)
{
    switch (language) {
    case English: return &entry.names.english;
    case Italian: return &entry.names.italian;
    case RiverPlate: return &entry.names.riverPlate;
    default: break;
    }
    return nullptr;
}

// Work folders of the built-in set's voices that a crash left behind; a
// save stopped between its two renames is mended first.
void removeVoicesLeftovers(const QString &root)
{
    recoverReplaced(root);
    const QDir folder(root);
    const QStringList names = folder.entryList({VoicesWorkPrefix + QLatin1Char('*')},
                                               QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        if (name.endsWith(QLatin1String(".lock")))
            continue;
        QLockFile lock(root + QLatin1Char('/') + name + QStringLiteral(".lock"));
        lock.setStaleLockTime(0);
        if (lock.tryLock(0)) {
            files::removeTree(root + QLatin1Char('/') + name);
            lock.unlock();
        }
    }
}

// A file of the old set in the new one: the same file under a second name
// when the file system allows, a copy otherwise.
int linkOrCopy(const QString &from, int folder, const QByteArray &to)
{
    const QByteArray source = QFile::encodeName(from);
    if (::linkat(AT_FDCWD, source.constData(), folder, to.constData(), 0) == 0)
        return 0;
    if (errno != EXDEV && errno != EPERM && errno != EMLINK && errno != ENOTSUP)
        return errno;
    const files::Descriptor in(::open(source.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!in.isOpen())
        return errno;
    const files::Descriptor out(::openat(folder, to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!out.isOpen())
        return errno;
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(in.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return errno;
        if (got == 0)
            return 0;
        if (!files::writeAll(out.get(), buffer, got))
            return errno;
    }
}

// Puts the new folder in the old one's place in one step; the old one ends
// up under the new one's name. A folder that is not there yet is simply
// made so. A file system that cannot swap two names gets two renames, the
// old folder first set aside under a name (replacedName) from which the next
// start puts a whole copy back, should the program stop in between.
int putInPlace(int root, const QByteArray &made, const QByteArray &target, const QByteArray &aside)
{
    if (::renameat2(root, made.constData(), root, target.constData(), RENAME_EXCHANGE) == 0)
        return 0;
    const int error = errno;
    struct stat info {};
    if (::fstatat(root, target.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT)
        return ::renameat(root, made.constData(), root, target.constData()) == 0 ? 0 : errno;
    if (error != EINVAL && error != ENOSYS && error != ENOTSUP)
        return error;
    if (::renameat(root, target.constData(), root, aside.constData()) != 0)
        return errno;
    if (::renameat(root, made.constData(), root, target.constData()) != 0) {
        const int failed = errno;
        ::renameat(root, aside.constData(), root, target.constData());
        return failed;
    }
    // The old folder goes where the work folder was, to be removed with it;
    // left aside, the clean-up of leftovers takes it.
    ::renameat(root, aside.constData(), root, made.constData());
    return 0;
}

QString failure(int error)
{
    if (error == ENOSPC || error == EDQUOT)
        return QStringLiteral("The changes were not saved: the disk is full.");
    return QStringLiteral("The changes were not saved (%1).").arg(files::errorText(error));
}

} // namespace

SetEdit::SetEdit(Set set, QString builtInVoices)
    : m_set(std::move(set))
    , m_builtInVoices(std::move(builtInVoices))
{
    const QString folder = voicesFolder(m_set, m_builtInVoices);
    for (const Entry &entry : std::as_const(m_set.entries))
        findVoices(folder, entry.id, entry.id);
}

SetEdit::~SetEdit() = default;

QString SetEdit::key(const QString &entryId, int language)
{
    return entryId + QLatin1Char('.') + languageCode(language);
}

void SetEdit::findVoices(const QString &folder, const QString &fromId, const QString &toId)
{
    if (folder.isEmpty())
        return;
    Set holder;
    holder.folder = folder;
    for (int language = 0; language < LanguageCount; ++language) {
        const QString path = voiceFor(holder, fromId, language, {});
        if (!path.isEmpty())
            m_voices.insert(key(toId, language), VoiceSource{path, {}});
    }
}

QString SetEdit::clash(int row, int language, const QString &name) const
{
    const QString folded = name.toCaseFolded();
    for (int other = 0; other < count(); ++other) {
        if (other != row && entry(other).nameFor(language).toCaseFolded() == folded)
            return entry(other).nameFor(language);
    }
    return {};
}

QString SetEdit::rename(int row, int language, const QString &text)
{
    if (builtIn())
        return QStringLiteral("The farm animals' names are fixed; only their voices can be recorded.");
    if (row < 0 || row >= count() || language < 0 || language >= LanguageCount)
        return QStringLiteral("No such name.");
    const QString name = tidy(text);
    if (name.isEmpty() || name.size() > MaxNameLength)
        return QStringLiteral("A name needs 1 to %1 characters.").arg(MaxNameLength);
    if (const QString other = clash(row, language, name); !other.isEmpty())
        return QStringLiteral("Another picture of this set is called %1 already.").arg(other);
    Entry &edited = m_set.entries[row];
    if (edited.nameFor(language) == name)
        return {};
    *nameIn(edited, language) = name;
    m_changed = true;
    return {};
}

bool SetEdit::hasVoice(int row, int language) const
{
    return row >= 0 && row < count() && m_voices.contains(key(entry(row).id, language));
}

QByteArray SetEdit::newVoice(int row, int language) const
{
    return hasVoice(row, language) ? m_voices.value(key(entry(row).id, language)).bytes : QByteArray();
}

QString SetEdit::storedVoice(int row, int language) const
{
    return hasVoice(row, language) ? m_voices.value(key(entry(row).id, language)).path : QString();
}

void SetEdit::setVoice(int row, int language, const QByteArray &wav)
{
    if (row < 0 || row >= count() || language < 0 || language >= LanguageCount || wav.isEmpty())
        return;
    m_voices.insert(key(entry(row).id, language), VoiceSource{{}, wav});
    m_changed = true;
}

void SetEdit::removeVoice(int row, int language)
{
    if (hasVoice(row, language)) {
        m_voices.remove(key(entry(row).id, language));
        m_changed = true;
    }
}

QString SetEdit::removeEntry(int row)
{
    if (builtIn())
        return QStringLiteral("The farm animals cannot be taken out.");
    if (row < 0 || row >= count())
        return QStringLiteral("No such picture.");
    if (count() <= MinPictures)
        return QStringLiteral("A set needs at least %1 pictures.").arg(MinPictures);
    const QString id = entry(row).id;
    for (int language = 0; language < LanguageCount; ++language)
        m_voices.remove(key(id, language));
    const QFileInfo picture(entry(row).picture);
    if (QDir::cleanPath(picture.absolutePath()) == QDir::cleanPath(m_set.folder))
        m_takenOut.append(picture.absoluteFilePath());
    m_set.entries.removeAt(row);
    m_changed = true;
    return {};
}

QString SetEdit::importRoot()
{
    if (builtIn() || m_set.folder.isEmpty())
        return {};
    if (!m_importRoot) {
        auto folder = std::make_unique<LockedFolder>(QFileInfo(m_set.folder).absolutePath(),
                                                     QLatin1String(Storage::ImportPrefix) + QStringLiteral("edit-"));
        if (folder->create() != 0)
            return {};
        m_importRoot = std::move(folder);
    }
    return m_importRoot->path();
}

QList<Skipped> SetEdit::addEntries(const Set &imported)
{
    QList<Skipped> skipped;
    if (builtIn())
        return skipped;
    for (const Entry &candidate : imported.entries) {
        QString taken;
        for (int language = 0; language < LanguageCount && taken.isEmpty(); ++language)
            taken = clash(-1, language, candidate.nameFor(language));
        const QString file = candidate.sourceFile.isEmpty() ? candidate.name : candidate.sourceFile;
        if (!taken.isEmpty()) {
            skipped.append({file, QStringLiteral("same name as %1 in this set").arg(taken)});
            continue;
        }
        Entry entry = candidate;
        // A new id, never one that an entry taken out had: the history keeps
        // answers by id.
        do {
            entry.id = QStringLiteral("p") + QUuid::createUuid().toString(QUuid::Id128).left(10);
        } while (std::any_of(m_set.entries.cbegin(), m_set.entries.cend(),
                             [&entry](const Entry &e) { return e.id == entry.id; }));
        findVoices(imported.folder, candidate.id, entry.id);
        m_set.entries.append(entry);
        m_changed = true;
    }
    return skipped;
}

bool SetEdit::save(QString *error) const
{
    QString ignored;
    if (!error)
        error = &ignored;
    if (!m_changed)
        return true;
    const QString target = voicesFolder(m_set, m_builtInVoices);
    if (target.isEmpty()) {
        *error = QStringLiteral("The changes were not saved: the set has no folder.");
        return false;
    }
    const QFileInfo targetInfo(target);
    const QString root = targetInfo.absolutePath();
    if (builtIn())
        removeVoicesLeftovers(root);
    LockedFolder work(root, builtIn() ? VoicesWorkPrefix : QLatin1String(Storage::ImportPrefix));
    if (const int failed = work.create()) {
        *error = failure(failed);
        return false;
    }

    Set saved = m_set;
    if (!builtIn()) {
        for (Entry &entry : saved.entries) {
            // The pictures of the set keep their file's name; added ones are named by their id.
            const QFileInfo picture(entry.picture);
            const bool own = QDir::cleanPath(picture.absolutePath()) == QDir::cleanPath(m_set.folder);
            const QString name = own ? picture.fileName() : entry.id + QStringLiteral(".jpg");
            if (const int failed = linkOrCopy(entry.picture, work.fd(), QFile::encodeName(name))) {
                *error = failure(failed);
                return false;
            }
            entry.picture = name;
        }
        // A game in progress may still show a picture taken out: it stays,
        // unlisted, until the next tidy-up (Storage::removeLeftovers).
        for (const QString &picture : m_takenOut) {
            const QByteArray name = QFile::encodeName(QFileInfo(picture).fileName());
            if (::faccessat(work.fd(), name.constData(), F_OK, AT_SYMLINK_NOFOLLOW) != 0)
                linkOrCopy(picture, work.fd(), name); // at worst the game shows an empty picture
        }
    }
    for (auto voice = m_voices.cbegin(); voice != m_voices.cend(); ++voice) {
        const QByteArray name = QFile::encodeName(voice.key() + QStringLiteral(".wav"));
        const int failed = voice->bytes.isEmpty() ? linkOrCopy(voice->path, work.fd(), name)
                                                  : files::writeNewFileAt(work.fd(), name, voice->bytes, false);
        if (failed) {
            *error = failure(failed);
            return false;
        }
    }
    if (!builtIn()) {
        if (const int failed = files::writeNewFileAt(work.fd(), ManifestFileName, writeManifest(saved), false)) {
            *error = failure(failed);
            return false;
        }
    }
    // Every byte on the disk before the new folder takes the old one's place.
    if (::syncfs(work.fd()) != 0) {
        *error = failure(errno);
        return false;
    }
    const files::Descriptor rootFd = files::openFolder(root);
    if (!rootFd.isOpen()) {
        *error = failure(errno);
        return false;
    }
    const QString aside = replacedName(QFile::decodeName(work.name()), targetInfo.fileName());
    if (const int failed = putInPlace(rootFd.get(), work.name(), QFile::encodeName(targetInfo.fileName()),
                                      QFile::encodeName(aside))) {
        *error = failure(failed);
        return false;
    }
    // The old folder, now under the work folder's name, goes with it.
    ::fsync(rootFd.get());
    return true;
}

} // namespace sets

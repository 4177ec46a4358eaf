#include "sets/share.h"

#include "sets/files.h"
#include "sets/kvtml.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sets {

namespace {

constexpr std::array<const char *, 3> LanguageCodes = {"en", "it", "es"};

// A file name for a picture or voice in the archive, from the entry's name:
// readable in a file manager, no folder or drive in it.
QString fileStem(const QString &name)
{
    QString stem;
    for (const QChar c : name) {
        if (c.isLetterOrNumber() || c == QLatin1Char(' ') || c == QLatin1Char('-') || c == QLatin1Char('_'))
            stem += c;
        else if (!stem.endsWith(QLatin1Char('_')))
            stem += QLatin1Char('_');
    }
    stem = stem.simplified().left(60);
    return stem.isEmpty() ? QStringLiteral("picture") : stem;
}

// Opens relative (already checked to stay inside) below the folder root
// without following a link anywhere on the way, and only a regular file.
// Returns why not, or an empty string.
QString openInside(const QString &root, const QString &relative, files::Descriptor *file)
{
    files::Descriptor folder(::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0)
        return QStringLiteral("cannot be read");
    const QStringList parts = relative.split(QLatin1Char('/'));
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        files::Descriptor next(::openat(folder.get(), QFile::encodeName(parts[i]).constData(),
                                 O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (next.get() < 0)
            return errno == ENOENT ? QStringLiteral("not found beside the vocabulary file")
                                   : QStringLiteral("a link to another file");
        folder = std::move(next);
    }
    files::Descriptor opened(::openat(folder.get(), QFile::encodeName(parts.last()).constData(),
                               O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (opened.get() < 0) {
        if (errno == ELOOP)
            return QStringLiteral("a link to another file");
        return errno == ENOENT ? QStringLiteral("not found beside the vocabulary file")
                               : QStringLiteral("could not be read");
    }
    struct stat info {};
    if (::fstat(opened.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return QStringLiteral("not an ordinary file");
    *file = std::move(opened);
    return {};
}

// Reads all of a regular file of at most maxBytes; false when larger.
bool readAll(int fd, qint64 maxBytes, QByteArray *bytes)
{
    bytes->clear();
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        if (bytes->size() + got > maxBytes)
            return false;
        bytes->append(buffer, got);
    }
}

// Opens the file given to read only when it is a regular file: a FIFO or a
// device in its place neither blocks nor acts.
files::Descriptor openGiven(const QString &path)
{
    files::Descriptor fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat info {};
    if (fd.get() >= 0 && (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)))
        return files::Descriptor();
    return fd;
}

QString tidyName(const QString &text)
{
    return text.normalized(QString::NormalizationForm_C).simplified();
}

// Where an address of a .kvtml beside its pictures leads, links and ".."
// resolved as the system resolves them: a path inside the folder, or empty
// when it leads outside. KWordQuiz writes absolute addresses even for the
// pictures beside the document; Parley relative ones.
QString insideFolder(const QString &folderAbsolute, const QString &folderCanonical, const kvtml::Reference &reference)
{
    const QString full = reference.isAbsolute() ? reference.path : folderAbsolute + QLatin1Char('/') + reference.path;
    // The deepest part that is there, its links resolved; the rest, which
    // is not there and so holds no link, as written.
    QString existing = full;
    QString rest;
    QString canonical = QFileInfo(existing).canonicalFilePath();
    while (canonical.isEmpty() && existing.size() > 1) {
        const qsizetype slash = existing.lastIndexOf(QLatin1Char('/'));
        rest = rest.isEmpty() ? existing.mid(slash + 1) : existing.mid(slash + 1) + QLatin1Char('/') + rest;
        existing = slash <= 0 ? QStringLiteral("/") : existing.left(slash);
        canonical = QFileInfo(existing).canonicalFilePath();
    }
    if (canonical.isEmpty())
        return {};
    const QString resolved = QDir::cleanPath(rest.isEmpty() ? canonical : canonical + QLatin1Char('/') + rest);
    if (!resolved.startsWith(folderCanonical + QLatin1Char('/')))
        return {};
    return resolved.mid(folderCanonical.size() + 1);
}

// Copies a picture or voice that a .kvtml names from its own folder into
// the folder unpacked into, under the same relative path.
QString copyInside(const QString &from, const QString &to, const QString &relative, qint64 *budget)
{
    files::Descriptor source;
    const QString why = openInside(from, relative, &source);
    if (!why.isEmpty())
        return why;
    QByteArray bytes;
    if (!readAll(source.get(), std::min(MaxFileBytes, *budget), &bytes))
        return *budget < MaxFileBytes ? QStringLiteral("more than the shared file may unpack to")
                                      : QStringLiteral("over %1 MB").arg(MaxFileBytes / (1024 * 1024));
    *budget -= bytes.size();
    const QString target = QDir(to).filePath(relative);
    if (!QDir(to).mkpath(QFileInfo(relative).path()))
        return QStringLiteral("could not be unpacked");
    QFile out(target);
    if (!out.open(QIODevice::NewOnly) || out.write(bytes) != bytes.size() || !out.flush())
        return QStringLiteral("could not be unpacked (%1)").arg(out.errorString());
    return {};
}

} // namespace

QString shareSet(const Set &set, const QString &zipPath, const VoiceFinder &voices,
                 const std::function<bool(int, int)> &keepGoing)
{
    kvtml::Document document;
    document.title = set.name;
    QList<archive::Member> files;
    QSet<QString> stems;
    QSet<QString> authors, licences;
    for (const Entry &entry : set.entries) {
        // Case-blind: the set may be unpacked on a file system that is.
        QString stem = fileStem(entry.nameFor(English));
        for (int n = 2; stems.contains(stem.toCaseFolded()); ++n)
            stem = fileStem(entry.nameFor(English)) + QStringLiteral(" %1").arg(n);
        stems.insert(stem.toCaseFolded());

        kvtml::Item item;
        for (int language = 0; language < kvtml::LanguageCount; ++language)
            item.texts[language] = entry.nameFor(language);
        item.image = QStringLiteral("images/%1.jpg").arg(stem);
        files.append({item.image, entry.picture, {}, false});
        for (int language = 0; voices && language < kvtml::LanguageCount; ++language) {
            const QString voice = voices(set, entry, language);
            if (voice.isEmpty() || !QFileInfo(voice).isFile())
                continue;
            item.sounds[language] = QStringLiteral("sounds/%1-%2.wav").arg(stem, QLatin1String(LanguageCodes[language]));
            files.append({item.sounds[language], voice, {}, true});
        }
        document.items.append(item);
        authors.insert(entry.author);
        licences.insert(entry.licence);
    }
    // The document has one author and licence: given when all agree.
    if (authors.size() == 1)
        document.author = *authors.begin();
    if (licences.size() == 1)
        document.licence = *licences.begin();

    files.prepend({fileStem(set.name) + QStringLiteral(".kvtml"), {}, kvtml::write(document), true});
    return archive::writeZip(zipPath, files, keepGoing);
}

SharedContent unpackShared(const QString &file, const QString &folder, const std::function<bool()> &keepGoing,
                           const archive::Limits &limits)
{
    SharedContent content;
    const files::Descriptor given = openGiven(file);
    if (given.get() < 0) {
        content.error = QStringLiteral("cannot be read");
        return content;
    }
    // The kind from the content, not the name: a zip begins "PK".
    char magic[2] = {};
    const bool isZip = ::pread(given.get(), magic, 2, 0) == 2 && magic[0] == 'P' && magic[1] == 'K';

    QString documentFolder; // where the document's addresses start
    QString documentFileName; // the .kvtml's own name in an archive
    QByteArray documentBytes;
    QSet<QString> unpacked; // what the archive brought
    if (isZip) {
        const archive::Extraction extraction = archive::extractZip(file, folder, keepGoing, limits);
        if (!extraction.error.isEmpty() || extraction.cancelled) {
            content.error = extraction.error;
            content.cancelled = extraction.cancelled;
            return content;
        }
        QStringList documents;
        for (const QString &name : extraction.files) {
            unpacked.insert(name);
            if (!name.contains(QLatin1Char('/')) && name.endsWith(QLatin1String(".kvtml"), Qt::CaseInsensitive))
                documents.append(name);
        }
        if (documents.isEmpty()) {
            content.error = QStringLiteral("holds no vocabulary file (.kvtml) at its top");
            return content;
        }
        if (documents.size() > 1) {
            content.error = QStringLiteral("holds more than one vocabulary file (.kvtml) at its top");
            return content;
        }
        documentFolder = folder;
        documentFileName = documents.first();
        const files::Descriptor document = openGiven(QDir(folder).filePath(documents.first()));
        if (document.get() < 0 || !readAll(document.get(), kvtml::MaxDocumentBytes, &documentBytes)) {
            content.error = QStringLiteral("holds a vocabulary file larger than %1 MB")
                                .arg(kvtml::MaxDocumentBytes / (1024 * 1024));
            return content;
        }
    } else {
        documentFolder = QFileInfo(file).absolutePath();
        if (!readAll(given.get(), kvtml::MaxDocumentBytes, &documentBytes)) {
            content.error = QStringLiteral("is larger than %1 MB").arg(kvtml::MaxDocumentBytes / (1024 * 1024));
            return content;
        }
        // Neither a zip nor XML: say so rather than what the XML reader thinks.
        QByteArray start = documentBytes.left(64).trimmed();
        if (start.startsWith("\xEF\xBB\xBF"))
            start = start.mid(3).trimmed();
        if (!start.startsWith('<')) {
            content.error = QStringLiteral("is neither a shared set (.zip) nor a vocabulary file (.kvtml)");
            return content;
        }
    }

    const kvtml::ReadResult read = kvtml::read(documentBytes);
    if (!read.error.isEmpty()) {
        content.error = isZip ? QStringLiteral("holds a vocabulary file that ") + read.error : read.error;
        return content;
    }

    // Every address the document names, made a path inside its folder,
    // before anything is read: one that leads outside refuses it all.
    const QString folderCanonical = QFileInfo(documentFolder).canonicalFilePath();
    if (folderCanonical.isEmpty()) {
        content.error = QStringLiteral("cannot be read");
        return content;
    }
    QHash<QString, QString> inside; // as the document gives it -> inside the folder
    for (const kvtml::Reference &reference : read.document.references) {
        QString path;
        if (!isZip)
            path = insideFolder(documentFolder, folderCanonical, reference);
        else if (!reference.isAbsolute())
            path = reference.path; // the archive's own names are checked as it is unpacked
        if (path.isEmpty()) {
            const QString why = QStringLiteral("names a file outside its own folder (%1)").arg(reference.address.left(120));
            content.error = isZip ? QStringLiteral("holds a vocabulary file that ") + why : why;
            return content;
        }
        inside.insert(reference.path, path);
    }

    // KWordQuiz gives a document its file's name as its title.
    const QString documentName = isZip ? documentFileName : QFileInfo(file).fileName();
    content.title = tidyName(read.document.title);
    if (content.title.isEmpty() || content.title == documentName || content.title == QFileInfo(file).fileName())
        content.title = tidyName(QFileInfo(file).completeBaseName());

    // A vocabulary file without a single picture: one sentence, not a line
    // for every word.
    if (std::none_of(read.document.items.cbegin(), read.document.items.cend(),
                     [](const kvtml::Item &item) { return !item.image.isEmpty(); })) {
        const qsizetype words = read.document.items.size();
        content.error = words == 0 ? QStringLiteral("holds no words")
            : words == 1           ? QStringLiteral("has 1 word but no picture: a quiz needs a picture for each word")
                                   : QStringLiteral("has %1 words but no pictures: a quiz needs a picture for each word")
                               .arg(words);
        if (isZip)
            content.error = QStringLiteral("holds a vocabulary file that ") + content.error;
        return content;
    }

    // A file that a .kvtml beside its pictures names is copied in once,
    // however many entries name it; the archive's are there already.
    qint64 budget = limits.maxBytes;
    QHash<QString, QString> brought; // relative path -> why it is not there, empty when it is
    const auto bring = [&](const QString &relative) {
        if (!brought.contains(relative)) {
            if (isZip)
                brought.insert(relative, unpacked.contains(relative) ? QString() : QStringLiteral("not in the file"));
            else
                brought.insert(relative, copyInside(folderCanonical, folder, relative, &budget));
        }
        return brought.value(relative);
    };

    for (qsizetype i = 0; i < read.document.items.size(); ++i) {
        if (keepGoing && !keepGoing()) {
            content.cancelled = true;
            return content;
        }
        const kvtml::Item &item = read.document.items[i];
        SharedPicture picture;
        std::array<QString *, 3> names = {&picture.names.english, &picture.names.italian, &picture.names.riverPlate};
        for (int language = 0; language < kvtml::LanguageCount; ++language) {
            const QString name = tidyName(item.texts[language]);
            if (name.size() <= MaxNameLength)
                *names[language] = name;
        }
        picture.name = tidyName(item.firstText).left(MaxNameLength);
        if (picture.name.isEmpty() && !item.image.isEmpty())
            picture.name = readableName(QFileInfo(item.image).completeBaseName());
        const QString shown = picture.name.isEmpty() ? QStringLiteral("entry %1").arg(i + 1) : picture.name;
        if (item.image.isEmpty()) {
            content.skipped.append({shown, QStringLiteral("no picture")});
            continue;
        }
        const QString image = inside.value(item.image);
        if (const QString why = bring(image); !why.isEmpty()) {
            content.skipped.append({image, why});
            continue;
        }
        picture.path = QDir(folder).filePath(image);
        picture.shownAs = image;
        for (int language = 0; language < kvtml::LanguageCount; ++language) {
            const QString sound = inside.value(item.sounds[language]);
            if (sound.isEmpty())
                continue;
            if (const QString why = bring(sound); !why.isEmpty())
                content.skipped.append({sound, why});
            else
                picture.voices[language] = QDir(folder).filePath(sound);
        }
        content.pictures.append(picture);
    }
    return content;
}

Importer sharedFileImporter(const QString &storageRoot, const QString &file, QSize fitInto,
                            const archive::Limits &limits)
{
    return Importer(
        storageRoot,
        [file, limits](const QString &folder, const std::function<bool()> &keepGoing) {
            const SharedContent content = unpackShared(file, folder, keepGoing, limits);
            Gathered gathered;
            gathered.cancelled = content.cancelled;
            if (!content.error.isEmpty())
                gathered.error = QFileInfo(file).fileName() + QLatin1Char(' ') + content.error + QLatin1Char('.');
            gathered.setName = content.title;
            gathered.skipped = content.skipped;
            const QDir root(folder);
            for (const SharedPicture &picture : content.pictures) {
                Gathered::Item item;
                item.file = root.relativeFilePath(picture.path);
                item.shownAs = picture.shownAs;
                item.name = picture.name;
                item.names = picture.names;
                for (size_t language = 0; language < picture.voices.size(); ++language)
                    if (!picture.voices[language].isEmpty())
                        item.voices[language] = root.relativeFilePath(picture.voices[language]);
                gathered.items.append(item);
            }
            return gathered;
        },
        fitInto);
}

} // namespace sets

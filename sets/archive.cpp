/*
 * Writes and unpacks zip archives through libarchive. writeZip builds the archive in a QSaveFile
 * from members given as bytes or as a file to read, and replaces the old file only after the
 * archive is closed and synced. extractZip reads a regular file entry by entry, refuses any entry
 * whose name or type fails checkedName or checkedType, and creates each file exclusively under the
 * target folder while counting entries, unpacked bytes and the ratio to the archive's size against
 * the given limits. Both hold a Utf8Names for their whole run, and both can be stopped between
 * steps through keepGoing.
 */
#include "sets/archive.h"

#include "sets/files.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>

#include <archive.h>
#include <archive_entry.h>

#include <cerrno>
#include <clocale>
#include <ctime>
#include <memory>
#include <system_error>

#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sets::archive {

namespace {

// Deleters, so each handle is freed on every one of the many early returns below.
struct ReadFree {
    void operator()(struct archive *a) const { archive_read_free(a); }
};
struct WriteFree {
    void operator()(struct archive *a) const { archive_write_free(a); }
};
struct EntryFree {
    void operator()(archive_entry *e) const { archive_entry_free(e); }
};
using ReadArchive = std::unique_ptr<struct archive, ReadFree>;
using WriteArchive = std::unique_ptr<struct archive, WriteFree>;
using Entry = std::unique_ptr<archive_entry, EntryFree>;

// libarchive turns names into the program's locale and back; under the C
// locale (a bare session, a build machine) every name beyond ASCII would be
// refused. Names in these files are UTF-8 whatever the locale, so the thread
// works in C.UTF-8 while it reads or writes one.
class Utf8Names {
public:
    // If C.UTF-8 cannot be made, m_locale is null and the thread's locale is left as it was.
    // uselocale changes only the calling thread, so other threads keep their locale.
    Utf8Names()
        : m_locale(newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(nullptr)))
        , m_previous(m_locale ? uselocale(m_locale) : locale_t(nullptr))
    {
    }
    ~Utf8Names()
    {
        // Restores and frees only when the constructor actually switched locales.
        if (m_locale) {
            uselocale(m_previous);
            freelocale(m_locale);
        }
    }
    Utf8Names(const Utf8Names &) = delete;
    Utf8Names &operator=(const Utf8Names &) = delete;

private:
    locale_t m_locale;
    locale_t m_previous;
};

QString errnoText(int error)
{
    return QString::fromStdString(std::generic_category().message(error));
}

// libarchive may hold no error text, so a fixed phrase stands in.
QString libarchiveText(struct archive *a)
{
    const char *text = archive_error_string(a);
    return text ? QString::fromUtf8(text) : QStringLiteral("unknown error");
}

// A write may take fewer bytes than asked or be interrupted, so it loops until all are written. On
// any other failure it returns false and leaves errno for the caller to report.
bool writeAll(int fd, const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            return false;
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

// Whole gigabytes only when the count divides exactly; otherwise whole megabytes, rounded down.
// For example, 3 GiB gives "3 GB", 1.5 GiB gives "1536 MB" and 1.5 MiB gives "1 MB".
QString sizeText(qint64 bytes)
{
    if (bytes >= (1LL << 30) && bytes % (1LL << 30) == 0)
        return QStringLiteral("%1 GB").arg(bytes >> 30);
    if (bytes >= (1LL << 20))
        return QStringLiteral("%1 MB").arg(bytes >> 20);
    return QStringLiteral("%1 bytes").arg(bytes);
}

// The entry's name as a relative path, or why it is refused. Checked on the
// bytes the archive holds, before anything is made of them.
QString checkedName(const char *utf8, QString *why)
{
    if (!utf8) {
        *why = QStringLiteral("holds a name that is not valid UTF-8");
        return {};
    }
    // Stateless, so hasError reflects only this name.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString name = decoder.decode(QByteArrayView(utf8));
    if (decoder.hasError()) {
        *why = QStringLiteral("holds a name that is not valid UTF-8");
        return {};
    }
    // Messages quote at most the first 120 characters of a long name.
    const QString shown = name.left(120);
    if (name.contains(QLatin1Char('\\'))) {
        *why = QStringLiteral("holds a name with a backslash (%1)").arg(shown);
        return {};
    }
    if (name.startsWith(QLatin1Char('/'))) {
        *why = QStringLiteral("holds an absolute name (%1)").arg(shown);
        return {};
    }
    // A colon would be a drive letter or a stream on Windows: no name here needs one.
    if (name.contains(QLatin1Char(':'))) {
        *why = QStringLiteral("holds a name with a drive letter or colon (%1)").arg(shown);
        return {};
    }
    for (const QChar c : name) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) {
            *why = QStringLiteral("holds a name with a control character");
            return {};
        }
    }
    QStringList parts;
    // Empty and "." parts are dropped, so "a//./b/" comes back as "a/b". A ".." part anywhere is
    // refused rather than resolved.
    for (const QString &part : name.split(QLatin1Char('/'))) {
        if (part == QLatin1String("..")) {
            *why = QStringLiteral("holds a name that leads out of its folder (%1)").arg(shown);
            return {};
        }
        if (!part.isEmpty() && part != QLatin1String("."))
            parts.append(part);
    }
    // A name made only of slashes and dots, such as "./.", has no part left.
    if (parts.isEmpty()) {
        *why = QStringLiteral("holds an entry without a name");
        return {};
    }
    return parts.join(QLatin1Char('/'));
}

// Returns empty when the entry may be unpacked, else the reason. Hard links are checked before the
// type, since such an entry can carry a regular file type.
QString checkedType(archive_entry *entry, const QString &name)
{
    if (archive_entry_hardlink(entry))
        return QStringLiteral("holds a hard link (%1)").arg(name);
    switch (archive_entry_filetype(entry)) {
    case AE_IFREG:
    case AE_IFDIR:
        return {};
    case AE_IFLNK:
        return QStringLiteral("holds a symbolic link (%1)").arg(name);
    default:
        return QStringLiteral("holds a device or other special file (%1)").arg(name);
    }
}

} // namespace

QString writeZip(const QString &path, const QList<Member> &members,
                 const std::function<bool(int, int)> &keepGoing)
{
    // QSaveFile renames over whatever is there: never over a device or FIFO.
    struct stat info {};
    // A failed stat, as for a file that does not exist yet, lets the write go ahead.
    if (::stat(QFile::encodeName(path).constData(), &info) == 0 && !S_ISREG(info.st_mode))
        return QStringLiteral("Not a regular file");
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();

    // Declared after file, so the archive is freed first. On any early return file is never
    // committed and the old file at path stays as it was.
    const Utf8Names utf8;
    WriteArchive a(archive_write_new());
    // UTF-8 names are flagged as such in the headers, and the last block is not padded past the
    // archive's end.
    if (archive_write_set_format_zip(a.get()) != ARCHIVE_OK
        || archive_write_set_options(a.get(), "zip:hdrcharset=UTF-8") != ARCHIVE_OK
        || archive_write_set_bytes_in_last_block(a.get(), 1) != ARCHIVE_OK
        || archive_write_open_fd(a.get(), file.handle()) != ARCHIVE_OK)
        return libarchiveText(a.get());

    // Every entry gets the same modification time.
    const time_t now = std::time(nullptr);
    for (qsizetype i = 0; i < members.size(); ++i) {
        // Asked before each member with its index and the total; a false answer stops before
        // commit, leaving the old file in place.
        if (keepGoing && !keepGoing(int(i), int(members.size())))
            return QStringLiteral("Cancelled");
        const Member &member = members[i];
        // A nonempty sourceFile takes the place of the bytes.
        QByteArray content = member.bytes;
        if (!member.sourceFile.isEmpty()) {
            QFile source(member.sourceFile);
            if (!source.open(QIODevice::ReadOnly))
                return QStringLiteral("%1: %2").arg(member.sourceFile, source.errorString());
            content = source.readAll();
            if (source.error() != QFileDevice::NoError)
                return QStringLiteral("%1: %2").arg(member.sourceFile, source.errorString());
        }
        Entry entry(archive_entry_new());
        archive_entry_set_pathname_utf8(entry.get(), member.name.toUtf8().constData());
        archive_entry_set_filetype(entry.get(), AE_IFREG);
        archive_entry_set_perm(entry.get(), 0644);
        archive_entry_set_size(entry.get(), content.size());
        archive_entry_set_mtime(entry.get(), now, 0);
        // Compression is chosen per entry and must be set before its header is written.
        const int compression = member.compress ? archive_write_zip_set_compression_deflate(a.get())
                                                : archive_write_zip_set_compression_store(a.get());
        if (compression != ARCHIVE_OK || archive_write_header(a.get(), entry.get()) != ARCHIVE_OK)
            return libarchiveText(a.get());
        // archive_write_data may accept less than given, so the rest is passed again; zero or less
        // counts as failure.
        qsizetype offset = 0;
        while (offset < content.size()) {
            const la_ssize_t written = archive_write_data(a.get(), content.constData() + offset,
                                                          size_t(content.size() - offset));
            if (written <= 0)
                return libarchiveText(a.get());
            offset += written;
        }
    }
    // Closing writes the zip's central directory; without it the archive cannot be read.
    if (archive_write_close(a.get()) != ARCHIVE_OK)
        return libarchiveText(a.get());
    // As with the Extra file: on the disk before it takes the old file's place.
    if (::fsync(file.handle()) != 0)
        return errnoText(errno);
    // Renames the written temporary file over path.
    if (!file.commit())
        return file.errorString();
    return {};
}

Extraction extractZip(const QString &archivePath, const QString &folder,
                      const std::function<bool()> &keepGoing, const Limits &limits)
{
    // refuse sets error and returns a copy, so files already holds every name unpacked before the
    // failure.
    Extraction result;
    const auto refuse = [&result](const QString &why) {
        result.error = why;
        return result;
    };

    // Opened so that a FIFO or a device in the file's place cannot block or act.
    const files::Descriptor fd(::open(QFile::encodeName(archivePath).constData(),
                               O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat info {};
    if (fd.get() < 0)
        return refuse(QStringLiteral("cannot be read (%1)").arg(errnoText(errno)));
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return refuse(QStringLiteral("is not a regular file"));
    // Used below as the base of the ratio limit.
    const qint64 archiveBytes = info.st_size;

    const Utf8Names utf8;
    ReadArchive a(archive_read_new());
    archive_read_support_format_zip(a.get());
    if (archive_read_open_fd(a.get(), fd.get(), 64 * 1024) != ARCHIVE_OK)
        return refuse(QStringLiteral("is not a zip archive, or is damaged (%1)").arg(libarchiveText(a.get())));

    const QDir target(folder);
    qint64 unpacked = 0;
    int entries = 0;
    QByteArray buffer(64 * 1024, Qt::Uninitialized);
    for (;;) {
        // Checked before each header and after each chunk; cancelling returns with cancelled set
        // and no error.
        if (keepGoing && !keepGoing()) {
            result.cancelled = true;
            return result;
        }
        archive_entry *entry = nullptr;
        // Only statuses below ARCHIVE_WARN are treated as damage; a warning goes on to the name
        // check.
        const int status = archive_read_next_header(a.get(), &entry);
        if (status == ARCHIVE_EOF)
            break;
        // A warning here is a name that could not be converted: its check below refuses it.
        if (status < ARCHIVE_WARN)
            return refuse(QStringLiteral("is damaged or cut off (%1)").arg(libarchiveText(a.get())));
        // Folders count too. With maxEntries 2, the third header is refused.
        if (++entries > limits.maxEntries)
            return refuse(QStringLiteral("holds more than %1 files").arg(limits.maxEntries));

        QString why;
        // checkedName returns empty only when it refuses, with the reason in why.
        const QString name = checkedName(archive_entry_pathname_utf8(entry), &why);
        if (name.isEmpty())
            return refuse(why);
        why = checkedType(entry, name);
        if (!why.isEmpty())
            return refuse(why);
        if (archive_entry_filetype(entry) == AE_IFDIR)
            continue; // made when a file in it is

        // For "a/b/c.png" this makes "a/b". A name never starts with a slash, so slash is never 0.
        // mkpath fails when a part of the path already exists as a file.
        const int slash = name.lastIndexOf(QLatin1Char('/'));
        if (slash > 0 && !target.mkpath(name.left(slash)))
            return refuse(QStringLiteral("cannot be unpacked: %1 is both a file and a folder").arg(name.left(slash)));
        // Never through a link, never over a file already unpacked.
        files::Descriptor out(::open(QFile::encodeName(target.filePath(name)).constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
        // O_EXCL makes a second entry with the same name fail with EEXIST, as does a file already
        // in the folder.
        if (out.get() < 0) {
            if (errno == EEXIST)
                return refuse(QStringLiteral("holds %1 twice").arg(name));
            return refuse(QStringLiteral("cannot be unpacked (%1: %2)").arg(name, errnoText(errno)));
        }
        for (;;) {
            const la_ssize_t got = archive_read_data(a.get(), buffer.data(), size_t(buffer.size()));
            if (got == 0)
                break;
            if (got < 0)
                return refuse(QStringLiteral("is damaged or cut off (%1)").arg(libarchiveText(a.get())));
            // The total runs across all entries and is checked before the chunk is written, so
            // bytes past a limit never reach the disk. With maxRatio 100 and a 1 MB archive,
            // unpacking stops past 100 MB; the product is taken in 64 bits.
            unpacked += got;
            if (unpacked > limits.maxBytes)
                return refuse(QStringLiteral("unpacks to more than %1").arg(sizeText(limits.maxBytes)));
            if (unpacked > qint64(limits.maxRatio) * archiveBytes)
                return refuse(QStringLiteral("unpacks to more than %1 times its size").arg(limits.maxRatio));
            if (!writeAll(out.get(), buffer.constData(), size_t(got)))
                return refuse(QStringLiteral("cannot be unpacked (%1)").arg(errnoText(errno)));
            if (keepGoing && !keepGoing()) {
                result.cancelled = true;
                return result;
            }
        }
        // release gives up ownership so the descriptor is closed once, here, where a late write
        // error can still show.
        if (::close(out.release()) != 0)
            return refuse(QStringLiteral("cannot be unpacked (%1)").arg(errnoText(errno)));
        // Only files read to their end are listed, in archive order.
        result.files.append(name);
    }
    return result;
}

} // namespace sets::archive

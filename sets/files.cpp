#include "sets/files.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sets::files {

Descriptor &Descriptor::operator=(Descriptor &&other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = other.release();
    }
    return *this;
}

Descriptor::~Descriptor()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

int Descriptor::release()
{
    const int fd = m_fd;
    m_fd = -1;
    return fd;
}

QString errorText(int error)
{
    return QString::fromStdString(std::generic_category().message(error));
}

Descriptor openFolder(const QString &path, bool followLink)
{
    return Descriptor(::open(QFile::encodeName(path).constData(),
                             O_RDONLY | O_DIRECTORY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW)));
}

Descriptor openRegularAt(int folder, const QByteArray &name)
{
    // O_NOFOLLOW: a link is refused, not followed; O_NONBLOCK: a FIFO put
    // there after it was looked at does not wait for a writer.
    Descriptor fd(::openat(folder, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.isOpen())
        return fd;
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0)
        return Descriptor();
    if (!S_ISREG(info.st_mode)) {
        errno = EINVAL;
        return Descriptor();
    }
    // Reads wait for data again, as a regular file's always do.
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags >= 0)
        ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

bool readSmallFileAt(int folder, const QByteArray &name, qsizetype maxBytes, QByteArray *bytes, bool *tooLarge)
{
    if (tooLarge)
        *tooLarge = false;
    const Descriptor fd = openRegularAt(folder, name);
    if (!fd.isOpen())
        return false;
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0)
        return false;
    if (info.st_size > maxBytes) {
        if (tooLarge)
            *tooLarge = true;
        return false;
    }
    QByteArray read;
    constexpr qsizetype Chunk = 64 * 1024;
    // One byte past the limit tells a file that grew after it was measured.
    while (read.size() <= maxBytes) {
        const qsizetype start = read.size();
        read.resize(start + Chunk);
        const ssize_t got = ::read(fd.get(), read.data() + start, size_t(Chunk));
        if (got < 0 && errno == EINTR) {
            read.resize(start);
            continue;
        }
        if (got < 0)
            return false;
        read.resize(start + got);
        if (got == 0)
            break;
    }
    if (read.size() > maxBytes) {
        if (tooLarge)
            *tooLarge = true;
        return false;
    }
    *bytes = read;
    return true;
}

bool writeAll(int fd, const char *data, qsizetype size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size_t(size));
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            return false;
        if (written == 0) {
            errno = ENOSPC;
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}

int writeNewFileAt(int folder, const QByteArray &name, const QByteArray &bytes, bool sync)
{
    Descriptor fd(::openat(folder, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!fd.isOpen())
        return errno;
    if (!writeAll(fd.get(), bytes.constData(), bytes.size()))
        return errno;
    if (sync && ::fsync(fd.get()) != 0)
        return errno;
    if (::close(fd.release()) != 0)
        return errno;
    return 0;
}

QString replaceFile(const QString &path, const QByteArray &bytes)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) == 0 && !S_ISREG(info.st_mode))
        return QStringLiteral("Not a regular file");
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    // Straight to the descriptor: QSaveFile::commit() would lose an error of
    // Qt's buffered write (a full disk) and put a cut-off file in place.
    if (!writeAll(file.handle(), bytes.constData(), bytes.size()) || ::fsync(file.handle()) != 0)
        return errorText(errno);
    if (!file.commit())
        return file.errorString();
    return {};
}

bool removeTree(const QString &path)
{
    // QDir::removeRecursively removes links themselves, never what they
    // point to.
    return QDir(path).removeRecursively();
}

} // namespace sets::files

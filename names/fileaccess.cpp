#include "names/fileaccess.h"

#include <QFile>
#include <QSaveFile>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace names {

namespace {

QString errorText(int error)
{
    return QString::fromStdString(std::generic_category().message(error));
}

class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int get() const { return m_fd; }

private:
    int m_fd;
};

FileRead failed(FileRead::Failure failure)
{
    return {failure, {}};
}

// One byte past the limit is enough to tell a file that grew after it was measured.
bool readAtMost(int fd, qsizetype maxBytes, QByteArray &bytes)
{
    constexpr qsizetype Chunk = 64 * 1024;
    while (bytes.size() <= maxBytes) {
        const qsizetype start = bytes.size();
        const qsizetype wanted = std::min(Chunk, maxBytes + 1 - start);
        bytes.resize(start + wanted);
        const ssize_t got = ::read(fd, bytes.data() + start, static_cast<size_t>(wanted));
        if (got < 0 && errno == EINTR) {
            bytes.resize(start);
            continue;
        }
        if (got < 0) {
            bytes.resize(start);
            return false;
        }
        bytes.resize(start + got);
        if (got == 0)
            break;
    }
    return true;
}

bool writeAll(int fd, QByteArrayView bytes)
{
    while (!bytes.isEmpty()) {
        const ssize_t written = ::write(fd, bytes.data(), static_cast<size_t>(bytes.size()));
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            return false;
        bytes = bytes.sliced(written);
    }
    return true;
}

} // namespace

FileRead readRegularFile(const QString &path, qsizetype maxBytes)
{
    const QByteArray name = QFile::encodeName(path);
    // Looked at before it is opened: opening a FIFO waits for a writer, and
    // opening a device can do things of its own.
    struct stat info {};
    if (::stat(name.constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return failed(FileRead::Failure::Unreadable);
    if (info.st_size > maxBytes)
        return failed(FileRead::Failure::TooLarge);

    // Something else may have been put there since: opened so that it cannot
    // block, and looked at again.
    const Descriptor fd(::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.get() < 0 || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return failed(FileRead::Failure::Unreadable);
    if (info.st_size > maxBytes)
        return failed(FileRead::Failure::TooLarge);

    FileRead read;
    if (!readAtMost(fd.get(), maxBytes, read.bytes))
        return failed(FileRead::Failure::Unreadable);
    if (read.bytes.size() > maxBytes)
        return failed(FileRead::Failure::TooLarge);
    return read;
}

QString replaceFile(const QString &path, const QByteArray &bytes)
{
    // QSaveFile follows a link and renames its file over the target: over a
    // device or a FIFO that would put a file in the place of /dev/null.
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) == 0 && !S_ISREG(info.st_mode))
        return QStringLiteral("Not a regular file");
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    // Written straight to the descriptor: commit() loses an error of Qt's
    // buffered write (a full disk) and puts the cut-off file in place all the
    // same, and a short write leaves no reason behind. On any return before
    // commit() the temporary file is thrown away.
    if (!writeAll(file.handle(), bytes) || ::fsync(file.handle()) != 0)
        return errorText(errno);
    if (!file.commit())
        return file.errorString();
    return {};
}

} // namespace names

#pragma once
// Small POSIX pieces shared by the import and the storage: descriptors
// that close themselves, whole writes that report why they failed.

#include <QByteArray>
#include <QString>

namespace sets::files {

class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : m_fd(fd) {}
    Descriptor(Descriptor &&other) noexcept : m_fd(other.release()) {}
    Descriptor &operator=(Descriptor &&other) noexcept;
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    ~Descriptor();

    int get() const { return m_fd; }
    bool isOpen() const { return m_fd >= 0; }
    int release();

private:
    int m_fd = -1;
};

QString errorText(int error);

// Opens a folder; a link in its last component is followed only when asked
// (the storage root may be a link the user made, a set's folder may not).
Descriptor openFolder(const QString &path, bool followLink = false);

// Opens name inside the folder for reading, only when it is a regular file of
// its own (no link, never blocking on a FIFO or device); errno tells why not.
Descriptor openRegularAt(int folder, const QByteArray &name);

// Reads a regular file of at most maxBytes inside the folder; false when it
// is missing, no regular file, too large, or unreadable.
bool readSmallFileAt(int folder, const QByteArray &name, qsizetype maxBytes, QByteArray *bytes,
                     bool *tooLarge = nullptr);

// Writes every byte or returns false with errno set.
bool writeAll(int fd, const char *data, qsizetype size);

// Creates name in the folder (which must not exist yet), writes the bytes
// and flushes them to the disk. Returns the errno of the failure, or 0.
int writeNewFileAt(int folder, const QByteArray &name, const QByteArray &bytes, bool sync);

// Replaces the file at path with bytes as a whole: written beside it,
// flushed, renamed over it. Returns why it failed, or an empty string.
QString replaceFile(const QString &path, const QByteArray &bytes);

// Removes a folder and everything in it without following links.
bool removeTree(const QString &path);

} // namespace sets::files

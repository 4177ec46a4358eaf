#pragma once

#include <QByteArray>
#include <QString>

// Reading and writing a file that the player may have put anything in the
// place of: reading never waits on a FIFO or a device and never takes more
// than a limit, writing never leaves a cut-off file behind.
namespace names {

struct FileRead {
    enum class Failure {
        None,
        Unreadable, // missing, not readable, or no regular file (a folder, FIFO, socket, device)
        TooLarge,
    };
    Failure failure = Failure::None;
    QByteArray bytes;
};

// The bytes of a regular file, or of what a link leads to, of at most maxBytes.
FileRead readRegularFile(const QString &path, qsizetype maxBytes);

// Puts bytes in the place of the file only once every one of them is on the
// disk; on a failure the old file stays as it was. Only a regular file, or
// a link to one, is replaced. Returns why it failed, or an empty string.
QString replaceFile(const QString &path, const QByteArray &bytes);

} // namespace names

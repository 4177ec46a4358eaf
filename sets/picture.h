#pragma once
// One picture file of the folder made into the stored JPEG: the format read
// from the content, EXIF orientation (or HEIF's own turns) applied, decoded
// no larger than needed.

#include "sets/formats.h"

#include <QByteArray>
#include <QSize>
#include <QString>

#include <condition_variable>
#include <mutex>

namespace sets {

// Bytes of decoded pictures that may be in memory at once: decodes wait
// for room, and one larger than the whole budget waits until it is alone.
class MemoryBudget {
public:
    explicit MemoryBudget(qint64 bytes) : m_capacity(bytes) {}
    void acquire(qint64 bytes);
    void release(qint64 bytes);

private:
    std::mutex m_mutex;
    std::condition_variable m_room;
    qint64 m_capacity;
    qint64 m_used = 0;
};

struct StoredPicture {
    enum class Outcome {
        Stored,
        NotAPicture,
        Damaged,
        Empty,
        TooLarge,      // over MaxFileBytes
        TooManyPixels, // over MaxPixels
        Link,          // put there as a link since the folder was read
        NotAFile,
        Unreadable,
        WriteFailed,   // writeError tells why
    };
    Outcome outcome = Outcome::Unreadable;
    formats::Kind kind = formats::Kind::Unknown; // what a NotAPicture is
    QSize size;         // of the stored JPEG
    int writeError = 0; // errno of a failed write
};

// The formats a set takes: those of photographs and pictures. Others Qt may
// read (TGA has no signature to tell it from other bytes, XPM is program
// text) are not pictures a parent means.
bool isPictureFormat(const QByteArray &format);

// The size a picture of that size takes when fitted into fitInto, keeping
// its aspect ratio and never enlarged.
QSize fittedSize(QSize size, QSize fitInto);

// Reads name in the folder, scales it into fitInto and writes it as the
// JPEG outputName into the output folder. The JPEG holds the picture only:
// no place, camera or comment of the source's. With keepPlainJpeg a JPEG
// that fits already and carries nothing but its picture (no EXIF, no
// comment: what a set's own pictures are) is kept byte for byte, so that
// a set shared and read back shows the very same pixels.
StoredPicture storePicture(int folder, const QByteArray &name, QSize fitInto, int outputFolder,
                           const QByteArray &outputName, MemoryBudget &budget, bool keepPlainJpeg = false);

// Whether the JPEG has only the markers a picture needs before its first
// scan (JFIF, tables, frame): no EXIF, XMP, ICC profile or comment.
bool jpegIsPlain(int fd);

// Whether a JPEG's data goes on to its end marker: a cut-off copy decodes
// without an error, grey below the cut.
bool jpegIsWhole(int fd);

} // namespace sets

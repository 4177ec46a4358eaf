#include "sets/picture.h"

#include "sets/files.h"
#include "sets/heif.h"
#include "sets/set.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace sets {

void MemoryBudget::acquire(qint64 bytes)
{
    std::unique_lock lock(m_mutex);
    m_room.wait(lock, [&] { return m_used == 0 || m_used + bytes <= m_capacity; });
    m_used += bytes;
}

void MemoryBudget::release(qint64 bytes)
{
    {
        std::lock_guard lock(m_mutex);
        m_used -= bytes;
    }
    m_room.notify_all();
}

namespace {

constexpr int JpegQuality = 85;

class BudgetShare {
public:
    BudgetShare(MemoryBudget &budget, qint64 bytes) : m_budget(budget), m_bytes(bytes) { m_budget.acquire(m_bytes); }
    ~BudgetShare() { m_budget.release(m_bytes); }
    BudgetShare(const BudgetShare &) = delete;
    BudgetShare &operator=(const BudgetShare &) = delete;

private:
    MemoryBudget &m_budget;
    qint64 m_bytes;
};

// Reads the file in large pieces from an offset, without moving the
// descriptor's own position.
class ChunkReader {
public:
    explicit ChunkReader(int fd) : m_fd(fd) {}
    // The byte at offset, or -1 past the end or on an error.
    int at(qint64 offset)
    {
        if (offset < m_start || offset >= m_start + m_buffer.size()) {
            m_buffer.resize(256 * 1024);
            ssize_t got;
            do
                got = ::pread(m_fd, m_buffer.data(), size_t(m_buffer.size()), offset);
            while (got < 0 && errno == EINTR);
            m_buffer.resize(got > 0 ? got : 0);
            m_start = offset;
            if (m_buffer.isEmpty())
                return -1;
        }
        return uchar(m_buffer.at(offset - m_start));
    }
    // The first offset from `from` on where 0xFF 0xD9 stands, or -1.
    qint64 findEnd(qint64 from)
    {
        for (qint64 offset = from;;) {
            if (at(offset) < 0)
                return -1;
            const char *begin = m_buffer.constData() + (offset - m_start);
            const char *end = m_buffer.constData() + m_buffer.size();
            const void *ff = std::memchr(begin, 0xFF, size_t(end - begin));
            if (!ff) {
                offset = m_start + m_buffer.size();
                continue;
            }
            offset = m_start + (static_cast<const char *>(ff) - m_buffer.constData());
            if (at(offset + 1) == 0xD9)
                return offset;
            ++offset;
        }
    }

private:
    int m_fd;
    QByteArray m_buffer;
    qint64 m_start = 0;
};

// Transparent parts shown on white, as a picture viewer shows them: a JPEG
// keeps no transparency.
QImage flattened(const QImage &image)
{
    if (!image.hasAlphaChannel())
        return image.format() == QImage::Format_Grayscale8 ? image : image.convertToFormat(QImage::Format_RGB32);
    QImage source = image.convertToFormat(QImage::Format_ARGB32);
    QImage result(source.size(), QImage::Format_RGB32);
    for (int y = 0; y < source.height(); ++y) {
        const QRgb *in = reinterpret_cast<const QRgb *>(source.constScanLine(y));
        QRgb *out = reinterpret_cast<QRgb *>(result.scanLine(y));
        for (int x = 0; x < source.width(); ++x) {
            const int a = qAlpha(in[x]);
            const auto over = [a](int c) { return (c * a + 255 * (255 - a) + 127) / 255; };
            out[x] = qRgb(over(qRed(in[x])), over(qGreen(in[x])), over(qBlue(in[x])));
        }
    }
    return result;
}

// The JPEG with nothing but its picture. What a camera, a telephone or an
// editor puts before the first scan (EXIF with the place a photo was taken,
// XMP, IPTC, an ICC profile, comments: APP1 to APP15 and COM) stays out of
// the stored copy, which "Share this set" passes on to others; JFIF, the
// tables and the frame stay. Empty when the segments do not add up.
QByteArray withoutMetadata(const QByteArray &jpeg)
{
    const auto at = [&jpeg](qsizetype offset) { return offset < jpeg.size() ? int(uchar(jpeg.at(offset))) : -1; };
    if (at(0) != 0xFF || at(1) != 0xD8)
        return {};
    QByteArray kept = jpeg.left(2);
    for (qsizetype offset = 2;;) {
        if (at(offset) != 0xFF)
            return {};
        const int marker = at(offset + 1);
        if (marker == 0xFF) { // a fill byte
            ++offset;
            continue;
        }
        if (marker == 0xDA) // the scans, and all after them, as they are
            return kept + jpeg.mid(offset);
        if (marker < 0 || marker == 0xD9)
            return {};
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            kept += jpeg.mid(offset, 2);
            offset += 2;
            continue;
        }
        const int high = at(offset + 2);
        const int low = at(offset + 3);
        const qsizetype length = high < 0 || low < 0 ? 0 : (high << 8 | low);
        if (length < 2 || offset + 2 + length > jpeg.size())
            return {};
        if (!((marker >= 0xE1 && marker <= 0xEF) || marker == 0xFE))
            kept += jpeg.mid(offset, 2 + length);
        offset += 2 + length;
    }
}

StoredPicture outcome(StoredPicture::Outcome what, formats::Kind kind = formats::Kind::Unknown)
{
    StoredPicture result;
    result.outcome = what;
    result.kind = kind;
    return result;
}

// A JPEG stored without its metadata.
StoredPicture kept(const QByteArray &jpeg, QSize size, int outputFolder, const QByteArray &outputName)
{
    using Outcome = StoredPicture::Outcome;
    const QByteArray plain = withoutMetadata(jpeg);
    if (plain.isEmpty())
        return outcome(Outcome::Damaged);
    StoredPicture result;
    result.size = size;
    result.writeError = files::writeNewFileAt(outputFolder, outputName, plain, false);
    result.outcome = result.writeError == 0 ? Outcome::Stored : Outcome::WriteFailed;
    return result;
}

// The picture encoded as the stored JPEG and written.
StoredPicture written(const QImage &image, int outputFolder, const QByteArray &outputName)
{
    QByteArray jpeg;
    {
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        writer.setQuality(JpegQuality);
        if (!writer.write(image))
            return outcome(StoredPicture::Outcome::Damaged);
    }
    // The image's text (a JPEG's comment, a PNG's text chunks, XMP among
    // them) goes into the JPEG written.
    return kept(jpeg, image.size(), outputFolder, outputName);
}

// A HEIC or AVIF photograph: libheif decodes only the whole picture, so it
// is scaled after; its size is known from the file's boxes before that.
StoredPicture storeHeif(int fd, QSize fitInto, int outputFolder, const QByteArray &outputName, MemoryBudget &budget)
{
    using Outcome = StoredPicture::Outcome;
    heif::File file(fd);
    if (file.status() == heif::File::Status::Unsupported)
        return outcome(Outcome::NotAPicture, formats::Kind::UnreadableHeif);
    if (file.status() != heif::File::Status::Read)
        return outcome(Outcome::Damaged);
    const qint64 pixels = qint64(file.size().width()) * file.size().height();
    if (pixels > MaxPixels)
        return outcome(Outcome::TooManyPixels);
    QImage image;
    {
        // The decoder's planes, libheif's RGB and the image made of it.
        const BudgetShare share(budget, pixels * 9);
        image = file.decode(fitInto);
        if (!image.isNull())
            image = flattened(image);
    }
    if (image.isNull())
        return file.status() == heif::File::Status::Unsupported
            ? outcome(Outcome::NotAPicture, formats::Kind::UnreadableHeif)
            : outcome(Outcome::Damaged);
    return written(image, outputFolder, outputName);
}

} // namespace

bool isPictureFormat(const QByteArray &format)
{
    static const QList<QByteArray> formats = {"jpeg", "png", "gif", "bmp", "webp", "tiff"};
    return formats.contains(format.toLower());
}

QSize fittedSize(QSize size, QSize fitInto)
{
    if (size.width() <= fitInto.width() && size.height() <= fitInto.height())
        return size;
    return size.scaled(fitInto, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

bool jpegIsWhole(int fd)
{
    // The markers before the first scan carry their lengths; an embedded
    // thumbnail's own end marker sits inside one and is skipped with it. In
    // the scans a 0xFF of the data is followed by 0x00, so the first
    // 0xFF 0xD9 after the first scan starts is the picture's end.
    ChunkReader bytes(fd);
    if (bytes.at(0) != 0xFF || bytes.at(1) != 0xD8)
        return false;
    qint64 offset = 2;
    for (;;) {
        if (bytes.at(offset) != 0xFF)
            return false;
        int marker = bytes.at(offset + 1);
        while (marker == 0xFF) // fill bytes
            marker = bytes.at(++offset + 1);
        if (marker < 0)
            return false;
        offset += 2;
        if (marker == 0xD9)
            return false; // an end before any scan
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
            continue; // no length
        const int high = bytes.at(offset);
        const int low = bytes.at(offset + 1);
        if (high < 0 || low < 0)
            return false;
        const int length = high << 8 | low;
        if (length < 2)
            return false;
        if (marker == 0xDA)
            return bytes.findEnd(offset + length) >= 0;
        offset += length;
    }
}

bool jpegIsPlain(int fd)
{
    ChunkReader bytes(fd);
    if (bytes.at(0) != 0xFF || bytes.at(1) != 0xD8)
        return false;
    qint64 offset = 2;
    for (;;) {
        if (bytes.at(offset) != 0xFF)
            return false;
        const int marker = bytes.at(offset + 1);
        // APP1 and later carry EXIF (a place, a camera), XMP, ICC; FE a comment.
        if (marker == 0xDA)
            return true;
        const bool needed = marker == 0xE0 || marker == 0xDB || marker == 0xC4 || marker == 0xDD
            || (marker >= 0xC0 && marker <= 0xC2);
        if (!needed)
            return false;
        const int high = bytes.at(offset + 2);
        const int low = bytes.at(offset + 3);
        if (high < 0 || low < 0 || (high << 8 | low) < 2)
            return false;
        offset += 2 + (high << 8 | low);
    }
}

StoredPicture storePicture(int folder, const QByteArray &name, QSize fitInto, int outputFolder,
                           const QByteArray &outputName, MemoryBudget &budget, bool keepPlainJpeg)
{
    using Outcome = StoredPicture::Outcome;
    files::Descriptor fd = files::openRegularAt(folder, name);
    if (!fd.isOpen()) {
        if (errno == ELOOP)
            return outcome(Outcome::Link);
        if (errno == EINVAL)
            return outcome(Outcome::NotAFile);
        return outcome(Outcome::Unreadable);
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0)
        return outcome(Outcome::Unreadable);
    if (info.st_size == 0)
        return outcome(Outcome::Empty);
    if (info.st_size > MaxFileBytes)
        return outcome(Outcome::TooLarge);

    // From the bytes alone: a PNG named .jpg is a PNG, a text named .jpg none.
    QByteArray head(4096, Qt::Uninitialized);
    ssize_t got;
    do
        got = ::pread(fd.get(), head.data(), size_t(head.size()), 0);
    while (got < 0 && errno == EINTR);
    if (got < 0)
        return outcome(Outcome::Unreadable);
    head.truncate(got);
    if (heif::brand(head) != heif::Brand::None)
        return storeHeif(fd.get(), fitInto, outputFolder, outputName, budget);
    // Known, and not a picture a set takes (or a camera's RAW that Qt's
    // TIFF reader would take for its small preview).
    if (const formats::Kind kind = formats::kindOf(head, QFile::decodeName(name)); kind != formats::Kind::Unknown)
        return outcome(Outcome::NotAPicture, kind);
    QFile file;
    if (!file.open(fd.get(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
        return outcome(Outcome::Unreadable);
    const QByteArray format = QImageReader::imageFormat(&file);
    if (format.isEmpty() || !isPictureFormat(format))
        return outcome(Outcome::NotAPicture);
    if (!file.seek(0))
        return outcome(Outcome::Unreadable);
    QImageReader reader(&file, format);
    reader.setAutoTransform(true);
    const QSize stored = reader.size();
    if (!stored.isValid() || stored.isEmpty())
        return outcome(Outcome::Damaged);
    if (qint64(stored.width()) * stored.height() > MaxPixels)
        return outcome(Outcome::TooManyPixels);
    if (format == "jpeg" && !jpegIsWhole(fd.get()))
        return outcome(Outcome::Damaged);

    // The fit is for the picture as shown; the reader scales it as stored,
    // before turning it.
    const bool turned = reader.transformation().testFlag(QImageIOHandler::TransformationRotate90);
    const QSize shown = turned ? stored.transposed() : stored;
    const QSize fitted = fittedSize(shown, fitInto);
    const QSize scaled = turned ? fitted.transposed() : fitted;
    reader.setScaledSize(scaled);

    // JPEG decodes straight at a fraction of its size (at most twice the
    // wanted size each way); the other formats decode whole, then scale.
    const qint64 decodedPixels = format == "jpeg" ? qint64(scaled.width()) * scaled.height() * 4
                                                  : qint64(stored.width()) * stored.height();
    QImage image;
    {
        const BudgetShare share(budget, decodedPixels * 8);
        image = reader.read();
        if (!image.isNull())
            image = flattened(image);
    }
    if (image.isNull())
        return outcome(Outcome::Damaged);

    QByteArray jpeg;
    if (keepPlainJpeg && format == "jpeg" && scaled == stored && image.size() == stored
        && reader.transformation() == QImageIOHandler::TransformationNone && jpegIsPlain(fd.get())) {
        jpeg.resize(info.st_size);
        if (::pread(fd.get(), jpeg.data(), size_t(jpeg.size()), 0) != jpeg.size())
            return outcome(Outcome::Unreadable);
        return kept(jpeg, image.size(), outputFolder, outputName);
    }
    return written(image, outputFolder, outputName);
}

} // namespace sets

/*
 * Makes picture bytes for tests and writes them to files with a chosen modification time. The
 * bytes come from noisy gradient images encoded by Qt's writers, a JPEG with an EXIF orientation
 * segment spliced in, a hand-made GIF and a PNG whose header claims any size.
 * HostileFolder::create fills a folder with good pictures next to broken, misleading and special
 * files and a names CSV. goodFiles and summary state what importing that folder is expected to
 * accept and report. PNG chunks are built as length, then type and data, then a CRC over type and
 * data.
 */
#include "support/picturefolder.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QRandomGenerator>

#include <array>

#include <sys/stat.h>

namespace testing::pictures {

namespace {

quint32 crc32(const QByteArray &bytes)
{
    // CRC-32 as PNG chunks carry it: a 256-entry table is built once, on the first call, and then
    // each byte is folded in through it.
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k)
                c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    quint32 c = 0xFFFFFFFFu;
    for (const char b : bytes)
        c = table[(c ^ quint8(b)) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// Most significant byte first, as PNG and big-endian TIFF fields need: 0x12345678 appends 12 34 56
// 78.
void appendBig32(QByteArray &bytes, quint32 value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.append(char((value >> shift) & 0xFF));
}

QByteArray pngChunk(const char *type, const QByteArray &data)
{
    QByteArray chunk;
    appendBig32(chunk, quint32(data.size()));
    // The CRC covers the type and the data but not the length.
    const QByteArray typed = QByteArray(type) + data;
    chunk += typed;
    appendBig32(chunk, crc32(typed));
    return chunk;
}

} // namespace

QImage photoLike(QSize size, quint32 seed)
{
    QImage image(size, QImage::Format_RGB32);
    QRandomGenerator random(seed);
    // The same seed gives the same base colour and noise, so a test can rebuild the exact image.
    const int r0 = int(random.bounded(256)), g0 = int(random.bounded(256)), b0 = int(random.bounded(256));
    // w and h are at least 1, so an empty size never divides by zero; the loops then run no times.
    const int w = std::max(1, size.width()), h = std::max(1, size.height());
    for (int y = 0; y < size.height(); ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const int noise = int(random.generate() & 15) - 8;
            // Red rises across x by up to 120, green down y, blue along the diagonal by up to 60,
            // each around its base with noise of -8..7, clamped to 0..255; a base red of 100 at x
            // = w/2 gives 100 + 60 − 60 = 100 before noise.
            line[x] = qRgb(std::clamp(r0 + 120 * x / w - 60 + noise, 0, 255),
                           std::clamp(g0 + 120 * y / h - 60 + noise, 0, 255),
                           std::clamp(b0 + 60 * (x + y) / (w + h) - 30 + noise, 0, 255));
        }
    }
    return image;
}

QByteArray encoded(const QImage &image, const char *format, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    // An unknown format or a failed write gives an empty array.
    if (!writer.write(image))
        return {};
    return bytes;
}

QByteArray jpeg(QSize size, quint32 seed, int quality)
{
    return encoded(photoLike(size, seed), "jpeg", quality);
}

QByteArray png(QSize size, quint32 seed)
{
    return encoded(photoLike(size, seed), "png");
}

QByteArray exifOrientationSegment(quint16 orientation)
{
    // TIFF header (big-endian), one IFD with one entry: 0x0112 Orientation,
    // type SHORT, count 1, the value in the first two bytes of the field.
    QByteArray tiff("MM\x00\x2A\x00\x00\x00\x08", 8);
    tiff += QByteArray("\x00\x01", 2);
    tiff += QByteArray("\x01\x12\x00\x03\x00\x00\x00\x01", 8);
    tiff += char(orientation >> 8);
    tiff += char(orientation & 0xFF);
    tiff += QByteArray(2, '\0');
    tiff += QByteArray(4, '\0'); // no next IFD
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray segment("\xFF\xE1", 2);
    // The length counts its own two bytes and the payload, not the marker: 6 + 26 payload bytes
    // give 34.
    const int length = int(payload.size()) + 2;
    segment += char(length >> 8);
    segment += char(length & 0xFF);
    return segment + payload;
}

QByteArray turnedJpeg(QSize size, quint16 orientation)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    // The left quarter of each row is red, so a test can see which way the picture was turned.
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width() / 4; ++x)
            image.setPixel(x, y, qRgb(255, 0, 0));
    QByteArray bytes = encoded(image, "jpeg", 95);
    bytes.insert(2, exifOrientationSegment(orientation)); // right after the start marker
    return bytes;
}

QByteArray gif()
{
    // Qt writes no GIF: a 1 x 1 one by hand (a global colour table of two,
    // one LZW-coded pixel).
    return QByteArray("GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\x00\x00\xff\xff\xff"
                      ",\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00;",
                      35);
}

QByteArray pngClaiming(QSize size)
{
    QByteArray header;
    appendBig32(header, quint32(size.width()));
    appendBig32(header, quint32(size.height()));
    header += QByteArray("\x08\x02\x00\x00\x00", 5); // 8-bit RGB, no interlace
    // A reader learns the size from the header; the data (an empty deflate
    // stream here) is never reached.
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header)
        + pngChunk("IDAT", QByteArray("\x78\x9c\x03\x00\x00\x00\x00\x01", 8)) + pngChunk("IEND", {});
}

bool writeFile(const QString &path, const QByteArray &bytes, const QDateTime &modified)
{
    QFile file(path);
    // Flushed before the time is set: a later write would set it again.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush())
        return false;
    // With an invalid time, the file keeps the modification time that the write gave it.
    if (modified.isValid() && !file.setFileTime(modified, QFileDevice::FileModificationTime))
        return false;
    return true;
}

bool HostileFolder::create(const QString &folder, const QString &outside)
{
    const QDir dir(folder);
    const auto at = [&dir](const char *name) { return dir.filePath(QString::fromUtf8(name)); };
    const QDateTime early = QDateTime::currentDateTimeUtc().addSecs(-3600);
    // early and late are a minute apart, so dog.jpg is newer than dog.png, which has the same
    // name.
    const QDateTime late = early.addSecs(60);
    QByteArray cut = jpeg(QSize(160, 120), 7);
    // Cut to half its length, the JPEG loses its end, like a copy that was interrupted.
    cut.truncate(cut.size() / 2);
    const QByteArray heic("\x00\x00\x00\x18" "ftypheic\x00\x00\x00\x00mif1heic", 24);
    // The chain stops at the first failing step, so false can leave the folder partly filled.
    // Besides pictures, it places a symlink to a file outside the folder, a FIFO, a hidden file
    // and a subfolder.
    bool made = writeFile(at("cow.jpg"), jpeg(QSize(320, 240), 1), early)
        && writeFile(at("big_red-tractor.jpg"), jpeg(QSize(200, 300), 2), early)
        && writeFile(at("dog.png"), png(QSize(240, 180), 3), early)
        && writeFile(at("dog.jpg"), jpeg(QSize(240, 180), 4), late)
        && writeFile(at("hen.jpg"), turnedJpeg(QSize(80, 40), 6), early)
        && writeFile(at("Gänse.png"), png(QSize(100, 100), 5), early)
        && writeFile(at("cow2.jpg"), cut, early)
        && writeFile(at("tractor.heic"), heic, early)
        && writeFile(at("big.png"), pngClaiming(QSize(100000, 100000)), early)
        && writeFile(at("notes.jpg"), "Remember: take pictures of the barn.\n", early)
        && writeFile(at("empty.jpg"), QByteArray(), early)
        && writeFile(at(".hidden.jpg"), jpeg(QSize(50, 50), 6), early)
        && writeFile(QDir(outside).filePath(QStringLiteral("secret.jpg")), jpeg(QSize(50, 50), 8), early)
        && QFile::link(QDir(outside).filePath(QStringLiteral("secret.jpg")), at("outside.jpg"))
        && ::mkfifo(QFile::encodeName(at("pipe.jpg")).constData(), 0600) == 0
        && dir.mkdir(QStringLiteral("more"))
        && writeFile(at("more/horse.jpg"), jpeg(QSize(50, 50), 9), early);
    // Quotes, commas and accents; the turned hen gets no Italian name, the
    // tractor none at all.
    const QByteArray csv = "file,English,Italian,River Plate Spanish\r\n"
                           "cow.jpg,Cow,Mucca,Vaca\r\n"
                           "dog.png,\"Dog, the \"\"good\"\" one\",Cane,Perro\r\n"
                           "hen.jpg,Hen,,Gallina\r\n"
                           "G\xC3\xA4nse.png,Geese,Oche,\"Gansos, \xC3\xA1nsares\"\r\n";
    return made && writeFile(at("names.csv"), csv, early);
}

QStringList HostileFolder::goodFiles()
{
    // The five files an import should accept, matching the "5 pictures added" line in summary.
    return {QStringLiteral("big_red-tractor.jpg"), QStringLiteral("cow.jpg"), QStringLiteral("dog.png"),
            QString::fromUtf8("Gänse.png"), QStringLiteral("hen.jpg")};
}

QStringList HostileFolder::summary()
{
    // The 4 named pictures are cow, dog, hen and Gänse, the CSV's rows; .hidden.jpg and
    // more/horse.jpg appear nowhere in the list.
    return {
        QStringLiteral("5 pictures added"),
        QStringLiteral("Names taken from names.csv for 4 pictures"),
        QStringLiteral("big.png: over 100 megapixels"),
        QStringLiteral("cow2.jpg: damaged"),
        QStringLiteral("dog.jpg: same name as dog.png"),
        QStringLiteral("empty.jpg: empty file"),
        QStringLiteral("notes.jpg: a text file, not a picture"),
        QStringLiteral("outside.jpg: a link to another file"),
        QStringLiteral("pipe.jpg: not an ordinary file"),
        QStringLiteral("tractor.heic: damaged"),
    };
}

} // namespace testing::pictures

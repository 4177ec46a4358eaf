#pragma once
// Folders of pictures made by a test: photograph-like JPEGs and PNGs, a
// turned JPEG, and the files a parent's folder may hold besides.

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>

namespace testing::pictures {

// Smooth colour with fine noise, as a photograph has: JPEGs of it come out
// at a photograph's size per pixel. The same seed makes the same picture.
QImage photoLike(QSize size, quint32 seed);
QByteArray encoded(const QImage &image, const char *format, int quality = 90);
QByteArray jpeg(QSize size, quint32 seed, int quality = 90);
QByteArray png(QSize size, quint32 seed);

// A JPEG of size whose left quarter is red and the rest white, stored with
// an EXIF APP1 segment giving orientation (6: turn 90 degrees clockwise to
// show, so the red part ends up on top).
QByteArray turnedJpeg(QSize size, quint16 orientation);
// The bytes of an EXIF APP1 segment holding only the orientation.
QByteArray exifOrientationSegment(quint16 orientation);

// A GIF of one red pixel (Qt writes no GIF).
QByteArray gif();

// A PNG whose header claims that size; only the header and the end are there.
QByteArray pngClaiming(QSize size);

// Writes a file (with that modification time, when valid); false on failure.
bool writeFile(const QString &path, const QByteArray &bytes, const QDateTime &modified = {});

// The folder the summary comes from: good pictures, and beside them a
// HEIC cut off after its header, a cut-off JPEG, a PNG claiming 100,000 x 100,000 pixels, a JPEG of
// a name already taken, a text named .jpg, an empty file, a link to a file
// in `outside`, a FIFO, a subfolder and a hidden file; names.csv with
// quotes, commas and accents.
struct HostileFolder {
    // Makes it; false when a piece could not be made.
    static bool create(const QString &folder, const QString &outside);
    // The pictures that make it into the set, by file name.
    static QStringList goodFiles();
    // The summary an import of it gives, line by line.
    static QStringList summary();
};

} // namespace testing::pictures

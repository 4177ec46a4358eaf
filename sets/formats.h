#pragma once
// What a file in a parent's folder is, told from its first bytes, when it
// is not a picture a set takes: a parent is told what it is and what to do
// instead of the same words for a shopping list and a photograph.

#include <QByteArray>
#include <QString>

namespace sets::formats {

enum class Kind {
    Unknown,    // nothing this program knows
    Text,       // plain text (a list, a note, a names table of another name)
    JpegXl,
    CameraRaw,  // a camera's own RAW format
    Pdf,
    Video,
    Svg,
    Photoshop,
    Vocabulary, // a KDE vocabulary file (.kvtml)
    Archive,    // a .zip, perhaps a shared set
    UnreadableHeif, // a HEIF file of a kind libheif cannot decode here
};

// From the first bytes of the file (4 KB are enough) and, only for the
// RAW formats that are built like a TIFF, its name.
Kind kindOf(const QByteArray &head, const QString &fileName);

// What the summary says of such a file: what it is and what to do.
QString reason(Kind kind);

} // namespace sets::formats

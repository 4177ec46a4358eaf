/*
 * Names the kind of a file that no picture reader took, from its first bytes and for some RAW
 * formats its name, and gives the sentence a parent sees for it. kindOf tries its tests in a fixed
 * order and the first match wins: JPEG XL, camera RAW, PDF, Photoshop, video, a .zip, vocabulary
 * and SVG markup, then plain text. reason maps each Kind to one sentence, with a shared fallback
 * for Unknown.
 */
#include "sets/formats.h"

#include "sets/heif.h"

#include <QFileInfo>
#include <QList>

namespace sets::formats {

namespace {

// Exact four-byte matches, case and trailing spaces included, against the main brand that kindOf
// cuts from bytes 8 to 11.
bool isVideoBrand(const QByteArray &brand)
{
    // ISO base media files that are not pictures: MP4, QuickTime, 3GP.
    static const QList<QByteArray> brands = {"isom", "iso2", "iso3", "iso4", "iso5", "iso6", "mp41", "mp42",
                                             "avc1", "qt  ", "M4V ", "M4VH", "M4VP", "mmp4", "MSNV", "dash",
                                             "3gp4", "3gp5", "3gp6", "3gp7", "3ge6", "3ge7", "3gg6", "3g2a"};
    return brands.contains(brand);
}

bool isTiff(const QByteArray &head)
{
    // Built with explicit lengths because each prefix holds a zero byte that would end a C string.
    return head.startsWith(QByteArray("II*\0", 4)) || head.startsWith(QByteArray("MM\0*", 4));
}

// The text of an XML file without its byte-order mark and blanks.
QByteArray markup(const QByteArray &head)
{
    QByteArray text = head;
    // The UTF-8 byte-order mark is dropped so that the '<' test in kindOf sees the document's
    // first character.
    if (text.startsWith("\xEF\xBB\xBF"))
        text = text.mid(3);
    return text.trimmed();
}

bool isText(const QByteArray &head)
{
    // An empty head is Unknown, never Text.
    if (head.isEmpty())
        return false;
    // Control characters other than tab, line ends and form feed are not
    // in text; every binary format has them in its first bytes.
    for (const char c : head) {
        const auto u = uchar(c);
        // Bytes of 0x80 and above pass, so UTF-8 text, and a byte-order mark before it, still
        // counts as text.
        if ((u < 0x20 && u != '\t' && u != '\n' && u != '\r' && u != '\f') || u == 0x7f)
            return false;
    }
    return true;
}

} // namespace

Kind kindOf(const QByteArray &head, const QString &fileName)
{
    if (head.startsWith("\xFF\x0A") || head.startsWith(QByteArray("\0\0\0\x0CJXL \r\n\x87\n", 12)))
        return Kind::JpegXl;
    // Cameras' own formats; several are built like a TIFF and are told by
    // their names only (Qt's TIFF reader would take the small preview in
    // them for the photograph).
    if ((isTiff(head) && head.mid(8, 2) == "CR") || head.startsWith("IIRO") || head.startsWith("IIRS")
        || head.startsWith("MMOR") || head.startsWith(QByteArray("IIU\0", 4)) || head.startsWith("FUJIFILMCCD-RAW")
        || head.startsWith("FOVb") || head.startsWith(QByteArray("\0MRM", 4))
        || (head.mid(4, 4) == "ftyp" && head.mid(8, 4) == "crx "))
        return Kind::CameraRaw;
    // Consulted only for a TIFF header, matched on the lowercased suffix: "photo.NEF" is
    // CameraRaw, while the same header under another suffix is left to the later tests, and its
    // zero byte keeps it from Text.
    static const QStringList tiffRaws = {
        QStringLiteral("nef"), QStringLiteral("nrw"), QStringLiteral("arw"), QStringLiteral("srf"),
        QStringLiteral("sr2"), QStringLiteral("dng"), QStringLiteral("pef"), QStringLiteral("srw"),
        QStringLiteral("3fr"), QStringLiteral("erf"), QStringLiteral("kdc"), QStringLiteral("dcr"),
        QStringLiteral("mos"), QStringLiteral("iiq"), QStringLiteral("rwl"), QStringLiteral("raw")};
    if (isTiff(head) && tiffRaws.contains(QFileInfo(fileName).suffix().toLower()))
        return Kind::CameraRaw;
    if (head.startsWith("%PDF-"))
        return Kind::Pdf;
    if (head.startsWith("8BPS"))
        return Kind::Photoshop;
    // heif::brand must say None first: a main brand of "mp42" with "heic" among the compatible
    // brands gives Brand::Heic, so such a file is not called a video.
    if (head.mid(4, 4) == "ftyp" && heif::brand(head) == heif::Brand::None && isVideoBrand(head.mid(8, 4)))
        return Kind::Video;
    // The last test needs more than 376 bytes, and a head starting with GIF is excluded even when
    // it matches.
    if ((head.startsWith("RIFF") && head.mid(8, 4) == "AVI ") || head.startsWith("\x1A\x45\xDF\xA3")
        || head.startsWith(QByteArray("\0\0\x01\xBA", 4)) || head.startsWith("FLV\x01")
        || head.startsWith("\x30\x26\xB2\x75\x8E\x66\xCF\x11")
        || (head.size() > 376 && head.at(0) == 0x47 && head.at(188) == 0x47 && head.at(376) == 0x47
            && !head.startsWith("GIF")))
        return Kind::Video;
    // The signature alone is not enough, since other formats built on zip start the same way; only
    // a .zip name makes it an Archive.
    if (head.startsWith("PK\x03\x04") && fileName.endsWith(QLatin1String(".zip"), Qt::CaseInsensitive))
        return Kind::Archive;
    const QByteArray text = markup(head);
    // Vocabulary is tested before Svg; each needs only its tag somewhere after a leading '<'.
    if (text.startsWith('<') && text.contains("<kvtml"))
        return Kind::Vocabulary;
    if (text.startsWith('<') && text.contains("<svg"))
        return Kind::Svg;
    if (isText(head))
        return Kind::Text;
    return Kind::Unknown;
}

QString reason(Kind kind)
{
    switch (kind) {
    case Kind::Text: return QStringLiteral("a text file, not a picture");
    case Kind::JpegXl: return QStringLiteral("a JPEG XL picture: save it as JPEG first");
    case Kind::CameraRaw: return QStringLiteral("a camera RAW photograph: save it as JPEG first");
    case Kind::Pdf: return QStringLiteral("a PDF document, not a picture: save its pictures as JPEG first");
    case Kind::Video: return QStringLiteral("a video, not a picture: save a still of it as JPEG first");
    case Kind::Svg: return QStringLiteral("an SVG drawing: save it as PNG first");
    case Kind::Photoshop: return QStringLiteral("a Photoshop picture: save it as JPEG or PNG first");
    case Kind::Vocabulary:
        return QStringLiteral("a vocabulary file: add it with \u201cAdd pictures from a file\u2026\u201d");
    case Kind::Archive:
        return QStringLiteral("a .zip file: a shared set is added with \u201cAdd pictures from a file\u2026\u201d");
    case Kind::UnreadableHeif:
        return QStringLiteral("a HEIF picture of a kind this program cannot read: save it as JPEG first");
    // Unknown leaves the switch and gets the shared sentence below, as would any value outside the
    // enumerators.
    case Kind::Unknown: break;
    }
    return QStringLiteral("not a picture this program can read");
}

} // namespace sets::formats

#pragma once
// HEIC/HEIF and AVIF photographs, as phones save them, read through libheif:
// the primary picture, turned and mirrored as the file says, in the limits
// the other formats have.

#include <QByteArray>
#include <QImage>
#include <QSize>

#include <memory>

namespace sets::heif {

enum class Brand {
    None,  // not a HEIF file
    Heic,  // HEVC-coded: what phones save
    Avif,  // AV1-coded
    Other, // another HEIF kind (JPEG inside, say)
};

// From the file's first bytes: its "ftyp" box, which 64 bytes hold.
Brand brand(const QByteArray &head);

class File {
public:
    enum class Status {
        Read,
        Damaged,     // not a whole HEIF file, or its picture data is broken
        Unsupported, // a kind libheif cannot decode here
    };

    // Reads the boxes of the open file (not its picture data); the file
    // stays the caller's and must outlive this object.
    explicit File(int fd);
    ~File();
    File(const File &) = delete;
    File &operator=(const File &) = delete;

    Status status() const { return m_status; }
    // The primary picture's size as shown (after its turns); read from the
    // file's boxes, before anything is decoded.
    QSize size() const { return m_size; }
    bool hasAlpha() const;

    // The primary picture, upright and mirrored as the file says, scaled
    // to fit fitInto (never enlarged): RGB32, or ARGB32 when it has
    // transparent parts. A null image, with status() telling why, when it
    // cannot be decoded.
    QImage decode(QSize fitInto);

private:
    struct Private;
    std::unique_ptr<Private> d;
    Status m_status = Status::Damaged;
    QSize m_size;
};

} // namespace sets::heif

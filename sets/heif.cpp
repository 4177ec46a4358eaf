/*
 * Recognises HEIF and AVIF files from their ftyp box and reads them with libheif straight from an
 * open descriptor. brand works on the first bytes alone. File reads the container and the primary
 * picture's size in its constructor and records a Status; decode then turns that picture into an
 * 8-bit QImage fitted into a size, and a failure leaves the status Unsupported or Damaged so later
 * decodes return an empty image. The reader callbacks share one Source whose position they move.
 */
#include "sets/heif.h"

#include "sets/picture.h"

#include <libheif/heif.h>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace sets::heif {

namespace {

quint32 big32(const QByteArray &bytes, qsizetype at)
{
    // Big-endian, each byte taken as unsigned; the caller makes sure four bytes exist from at.
    return quint32(uchar(bytes[at])) << 24 | quint32(uchar(bytes[at + 1])) << 16 | quint32(uchar(bytes[at + 2])) << 8
        | quint32(uchar(bytes[at + 3]));
}

Brand brandOf(const QByteArray &fourcc)
{
    // Exact four-byte matches; mif1 and msf1 are not listed here and are handled by brand itself.
    static const QList<QByteArray> hevc = {"heic", "heix", "heim", "heis", "hevc", "hevx", "hevm", "hevs"};
    if (hevc.contains(fourcc))
        return Brand::Heic;
    if (fourcc == "avif" || fourcc == "avis")
        return Brand::Avif;
    return Brand::None;
}

// libheif reads through these, from the descriptor, with pread: nothing
// but the boxes is read until the picture is decoded.
struct Source {
    int fd = -1;
    qint64 size = 0;
    qint64 position = 0;
};

int64_t sourcePosition(void *userdata)
{
    return static_cast<Source *>(userdata)->position;
}

int sourceRead(void *data, size_t size, void *userdata)
{
    auto *source = static_cast<Source *>(userdata);
    auto *out = static_cast<char *>(data);
    while (size > 0) {
        // pread leaves the descriptor's own offset alone, so the position kept in Source is the
        // only one that counts.
        const ssize_t got = ::pread(source->fd, out, size, source->position);
        if (got < 0 && errno == EINTR)
            continue;
        // End of file before size bytes, or any error but EINTR, fails the whole read: libheif
        // gets -1, never a short count.
        if (got <= 0)
            return -1;
        out += got;
        size -= size_t(got);
        source->position += got;
    }
    return 0;
}

int sourceSeek(int64_t position, void *userdata)
{
    auto *source = static_cast<Source *>(userdata);
    if (position < 0 || position > source->size)
        return -1;
    source->position = position;
    return 0;
}

heif_reader_grow_status sourceWait(int64_t targetSize, void *userdata)
{
    // The file is already whole, so nothing is waited for: a target within the fstat size is
    // reached, one beyond it never will be.
    return targetSize <= static_cast<Source *>(userdata)->size ? heif_reader_grow_status_size_reached
                                                               : heif_reader_grow_status_size_beyond_eof;
}

const heif_reader Reader = {1, sourcePosition, sourceRead, sourceSeek, sourceWait};

File::Status statusOf(const heif_error &error)
{
    // Only these two codes mean a kind of file not read here; every other error counts as damage.
    if (error.code == heif_error_Unsupported_filetype || error.code == heif_error_Unsupported_feature)
        return File::Status::Unsupported;
    return File::Status::Damaged;
}

void initialise()
{
    // Reference-counted by libheif; once for the program is enough.
    static const bool done = [] {
        heif_init(nullptr);
        return true;
    }();
    (void)done;
}

} // namespace

Brand brand(const QByteArray &head)
{
    // An ISO base media file starts with its "ftyp" box: size, "ftyp",
    // the main brand, a version, then the brands it is compatible with.
    if (head.size() < 16 || head.mid(4, 4) != "ftyp")
        return Brand::None;
    // The box's claimed size is believed only up to what was read: a box of 24 bytes gives
    // compatible brands at 16 and 20, while one claiming 1000000 in a 4096-byte head is cut to
    // 4096. Below 16 there is no room for the fields before the brands.
    const qsizetype boxSize = std::min<qsizetype>(big32(head, 0), head.size());
    if (boxSize < 16)
        return Brand::None;
    const QByteArray main = head.mid(8, 4);
    // A known main brand wins at once, whatever the compatible list says.
    if (const Brand known = brandOf(main); known != Brand::None)
        return known;
    bool image = main == "mif1" || main == "msf1";
    Brand found = Brand::None;
    for (qsizetype at = 16; at + 4 <= boxSize; at += 4) {
        const QByteArray compatible = head.mid(at, 4);
        image = image || compatible == "mif1" || compatible == "msf1";
        // The first known compatible brand is kept; the loop still runs on to find mif1 or msf1.
        if (found == Brand::None)
            found = brandOf(compatible);
    }
    if (found != Brand::None)
        return found;
    return image ? Brand::Other : Brand::None;
}

struct File::Private {
    Source source;
    heif_context *context = nullptr;
    heif_image_handle *handle = nullptr;
    // The handle is released before the context it came from; the descriptor in source is not
    // closed here, so it must stay open as long as the File.
    ~Private()
    {
        if (handle)
            heif_image_handle_release(handle);
        if (context)
            heif_context_free(context);
    }
};

File::File(int fd)
    : d(std::make_unique<Private>())
{
    initialise();
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return;
    d->source = {fd, qint64(info.st_size), 0};
    d->context = heif_context_alloc();
    if (!d->context)
        return;
    heif_error error = heif_context_read_from_reader(d->context, &Reader, &d->source, nullptr);
    if (error.code != heif_error_Ok) {
        m_status = statusOf(error);
        return;
    }
    error = heif_context_get_primary_image_handle(d->context, &d->handle);
    if (error.code != heif_error_Ok) {
        // Cleared so that ~Private does not release a handle libheif did not hand out.
        d->handle = nullptr;
        m_status = statusOf(error);
        return;
    }
    m_size = QSize(heif_image_handle_get_width(d->handle), heif_image_handle_get_height(d->handle));
    // A zero width or height counts as damage, so decode never starts on it.
    m_status = m_size.isEmpty() ? Status::Damaged : Status::Read;
}

File::~File() = default;

bool File::hasAlpha() const
{
    return d->handle && heif_image_handle_has_alpha_channel(d->handle);
}

QImage File::decode(QSize fitInto)
{
    // Any status but Read, including one left by an earlier failed decode, gives an empty image at
    // once.
    if (m_status != Status::Read)
        return {};
    const bool alpha = hasAlpha();
    heif_decoding_options *options = heif_decoding_options_alloc();
    // Turned and mirrored as the file says (libheif's default), 10-bit
    // pictures made 8-bit, as a JPEG keeps them.
    options->ignore_transformations = 0;
    options->convert_hdr_to_8bit = 1;
    heif_image *decoded = nullptr;
    // Three bytes a pixel (libheif's RGBA conversion takes more memory on
    // the way than Qt's of RGB does).
    const heif_error error = heif_decode_image(d->handle, &decoded, heif_colorspace_RGB,
                                               alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB,
                                               options);
    heif_decoding_options_free(options);
    if (error.code != heif_error_Ok || !decoded) {
        if (decoded)
            heif_image_release(decoded);
        m_status = statusOf(error);
        return {};
    }
    int stride = 0;
    const uint8_t *plane = heif_image_get_plane_readonly(decoded, heif_channel_interleaved, &stride);
    const int width = heif_image_get_width(decoded, heif_channel_interleaved);
    const int height = heif_image_get_height(decoded, heif_channel_interleaved);
    QImage image;
    // With no plane or a zero dimension the image stays null and the status below becomes Damaged.
    if (plane && width > 0 && height > 0 && stride > 0) {
        // Wraps libheif's pixels; the conversion makes the copy that stays.
        const QImage wrapped(plane, width, height, stride, alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
        // Must come before heif_image_release below, because wrapped does not own the plane.
        image = wrapped.convertToFormat(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    }
    heif_image_release(decoded);
    if (!image.isNull()) {
        // Scaled only when fittedSize gives another size; the aspect ratio is left to fittedSize.
        const QSize fitted = fittedSize(image.size(), fitInto);
        if (fitted != image.size())
            image = image.scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    if (image.isNull())
        m_status = Status::Damaged;
    return image;
}

} // namespace sets::heif

/*
 * Encodes a QImage as a HEIF file in memory with libheif, and gives the picture a file of a given
 * orientation must store. heifFile converts the image to packed 8-bit RGB and copies its rows into
 * a libheif image. It then encodes that with the chosen codec, quality and orientation, and writes
 * the container through a callback that appends to a QByteArray. storedAs applies the inverse of
 * the turn made for showing.
 */
#include "support/heiffile.h"

#include <QTransform>

#include <cstring>

#include <libheif/heif.h>

namespace testing::pictures {

namespace {

// libheif's writer callback: userdata is the QByteArray passed to heif_context_write, so every
// chunk of the file collects there, and each chunk is reported as written.
heif_error appendTo(heif_context *, const void *data, size_t size, void *userdata)
{
    static_cast<QByteArray *>(userdata)->append(static_cast<const char *>(data), qsizetype(size));
    return {heif_error_Ok, heif_suberror_Unspecified, ""};
}

} // namespace

QByteArray heifFile(const QImage &source, HeifCodec codec, int orientation, int quality)
{
    // Format_RGB888 holds three bytes per pixel, the layout of the interleaved RGB plane the rows
    // are copied into.
    const QImage image = source.convertToFormat(QImage::Format_RGB888);
    heif_context *context = heif_context_alloc();
    heif_encoder *encoder = nullptr;
    QByteArray bytes;
    if (heif_context_get_encoder_for_format(
            context, codec == HeifCodec::Hevc ? heif_compression_HEVC : heif_compression_AV1, &encoder)
            .code
        == heif_error_Ok) {
        heif_encoder_set_lossy_quality(encoder, quality);
        heif_image *picture = nullptr;
        heif_image_create(image.width(), image.height(), heif_colorspace_RGB, heif_chroma_interleaved_RGB, &picture);
        heif_image_add_plane(picture, heif_channel_interleaved, image.width(), image.height(), 8);
        int stride = 0;
        uint8_t *plane = heif_image_get_plane(picture, heif_channel_interleaved, &stride);
        // Rows are copied one at a time because libheif's stride and Qt's scan-line padding may
        // differ; only width × 3 bytes of each row are pixels, e.g. 300 bytes for a 100-pixel row.
        for (int y = 0; y < image.height(); ++y)
            std::memcpy(plane + qsizetype(y) * stride, image.constScanLine(y), size_t(image.width()) * 3);
        heif_encoding_options *options = heif_encoding_options_alloc();
        options->image_orientation = heif_orientation(orientation);
        if (heif_context_encode_image(context, picture, encoder, options, nullptr).code == heif_error_Ok) {
            heif_writer writer{1, appendTo};
            // A failed write can leave part of a file behind, so it is cleared to keep the empty
            // result for failure.
            if (heif_context_write(context, &writer, &bytes).code != heif_error_Ok)
                bytes.clear();
        }
        heif_encoding_options_free(options);
        heif_image_release(picture);
        heif_encoder_release(encoder);
    }
    heif_context_free(context);
    return bytes;
}

QImage storedAs(const QImage &image, int orientation)
{
    // The inverse of what showing does: showing turns 6 clockwise, so it
    // is stored turned anticlockwise; mirrors are their own inverse.
    switch (orientation) {
    case 2: return image.mirrored(true, false);
    case 3: return image.transformed(QTransform().rotate(180));
    case 4: return image.mirrored(false, true);
    case 6: return image.transformed(QTransform().rotate(-90));
    case 8: return image.transformed(QTransform().rotate(90));
    default: return image;
    }
}

} // namespace testing::pictures

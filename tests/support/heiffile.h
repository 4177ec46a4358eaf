#pragma once
// HEIC and AVIF files made by a test with libheif's own encoder (x265 and
// aom, which libheif1 brings), turned or mirrored as a phone stores them.

#include <QByteArray>
#include <QImage>

namespace testing::pictures {

enum class HeifCodec { Hevc, Av1 };

// The image stored as it is, with the file's orientation (an EXIF
// orientation value: 6 means "turn clockwise to show") written as HEIF's
// own rotation and mirror boxes. Empty when no encoder is there.
QByteArray heifFile(const QImage &image, HeifCodec codec, int orientation = 1, int quality = 85);

// The image as a file of that orientation stores it: what heifFile or a
// JPEG with that EXIF orientation must hold for the picture to be shown
// as image.
QImage storedAs(const QImage &image, int orientation);

} // namespace testing::pictures

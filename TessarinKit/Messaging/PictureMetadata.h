#pragma once

#include <QByteArray>
#include <QImage>

#include <optional>

// What a picture says beyond its pixels (text chunks, comments, EXIF with places, cameras and
// authors, XMP, colour profiles with their names, embedded previews) stays on this device: these
// routines leave it out of the bytes that are sent, and keep only the orientation.
namespace tessarin::PictureMetadata {

// The file's bytes without any metadata segment or chunk but a minimal EXIF orientation, for
// JPEG, PNG and APNG, GIF and WebP; none for another format or bytes that do not parse.
std::optional<QByteArray> withoutMetadata(const QByteArray& file);

// The pixels alone, in sRGB (converted from the picture's colour space), without the texts and
// colour space that an image writer would store.
QImage bare(const QImage& image);

// The EXIF orientation (1 to 8) of a TIFF-structured EXIF block, 1 when it names none.
int orientation(QByteArrayView tiff);

} // namespace tessarin::PictureMetadata

#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QImage>
#include <QRectF>
#include <QUrl>

#include <atomic>
#include <memory>

namespace tessarin {

// Reads the picture the user picked for a cover and renders the framed part of it as the cover
// file: an sRGB JPEG without alpha, at most 2048 pixels on its longer side.
namespace CoverImageIO {

inline constexpr int maximumLoadedSide = 4096;
inline constexpr int jpegQuality = 88;

// The picture upright, at most 4096 pixels on its longer side, off the main thread. Whatever the
// user picks is read with the same bounds as a peer's picture (sniffed format, file size, pixel
// count, allocation). A null image when the file cannot be read.
QCoro::Task<QImage> loadImage(QUrl url);
// The same, synchronously (any thread).
QImage readImage(const QUrl& url);
// `crop` in the picture's pixels, origin top-left, fills the cover exactly. Empty bytes for an
// empty crop, a failed encode, or when `cancelled` is set before drawing or after encoding.
QByteArray renderCover(const QImage& image, const QRectF& crop, const std::atomic_bool& cancelled);

} // namespace CoverImageIO
} // namespace tessarin

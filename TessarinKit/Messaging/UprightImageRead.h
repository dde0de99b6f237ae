#pragma once

#include <QImage>
#include <QSize>

class QImageReader;

namespace tessarin {

// How a shrunk side becomes whole pixels.
enum class PixelRounding { nearest, down };

// `size` with its longest side at most `maxSide`, the aspect kept and each side at least one
// pixel; never enlarged. A `maxSide` below 1 leaves the size as it is.
QSize boundedImageSize(const QSize& size, int maxSide, PixelRounding rounding = PixelRounding::nearest);

// The reader's picture size as it is shown: turned when the file says it is stored on its side.
// Invalid when the reader cannot tell.
QSize uprightImageSize(const QImageReader& reader);

// The reader's picture upright, its longest side at most `maxSide`: decoders that can shrink while
// decoding (JPEG) do, the rest scale after. A null image when decoding fails. Limits on the file
// (size, format, allocation) are the caller's, set on the reader before.
QImage readUprightImage(QImageReader& reader, int maxSide, PixelRounding rounding = PixelRounding::nearest);

} // namespace tessarin

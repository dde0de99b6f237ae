/*
 * Reads a picture upright and shrunk to a side limit, with the size arithmetic kept apart from the
 * reader. The transform and scaled size are set before the single read, since both shape its
 * result.
 */
#include "TessarinKit/Messaging/UprightImageRead.h"

#include <QImageReader>

#include <algorithm>

namespace tessarin {

QSize boundedImageSize(const QSize& size, int maxSide, PixelRounding rounding)
{
    const int longest = std::max(size.width(), size.height());
    if (maxSide < 1 || longest <= maxSide)
        return size;
    const double scale = double(maxSide) / longest;
    // A 1000 x 667 picture limited to 100 has a scaled height of 66.7, which becomes 67 with
    // nearest and 66 with down.
    const double offset = rounding == PixelRounding::nearest ? 0.5 : 0.0;
    return QSize(std::max(1, int(size.width() * scale + offset)), std::max(1, int(size.height() * scale + offset)));
}

QSize uprightImageSize(const QImageReader& reader)
{
    const QSize stored = reader.size();
    // The 90-degree bit is also part of the 270-degree and the two mirrored quarter turns, so one
    // test covers all four.
    return reader.transformation().testFlag(QImageIOHandler::TransformationRotate90) ? stored.transposed() : stored;
}

QImage readUprightImage(QImageReader& reader, int maxSide, PixelRounding rounding)
{
    reader.setAutoTransform(true);
    // The reader scales before it turns; a quarter turn keeps the longest side, so the stored
    // orientation's size serves.
    const QSize stored = reader.size();
    if (stored.isValid()) {
        const QSize target = boundedImageSize(stored, maxSide, rounding);
        if (target != stored)
            reader.setScaledSize(target);
    }
    return reader.read();
}

} // namespace tessarin

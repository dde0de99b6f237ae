/*
 * Computes how a zoomed and moved picture fills the cover frame, and which part of it is cut out.
 * Everything rests on the display scale: the offset limits follow from it, and cropRect() divides
 * by it to get from points back to picture pixels. An empty picture gives scale 0, which the other
 * functions answer with zero limits or an empty crop.
 */
#include "Tessarin/Moments/Cover/CoverCropGeometry.h"

#include <algorithm>
#include <cmath>

namespace tessarin::CoverCropGeometry {

QSizeF frameSize(QSizeF area)
{
    // An area of 500 × 640 allows min(468, 360), so the frame is 360 × 640; a width of 32 or less
    // gives an empty frame.
    const double width = std::max(0.0, std::min(area.width() - 32, area.height() / aspect));
    return {width, aspect * width};
}

double fillScale(QSizeF picture, QSizeF frame)
{
    if (picture.isEmpty())
        return 0;
    // The larger ratio covers both axes: 1000 × 1000 in 360 × 640 gives max(0.36, 0.64) = 0.64.
    return std::max(frame.width() / picture.width(), frame.height() / picture.height());
}

double displayScale(QSizeF picture, QSizeF frame, double zoom)
{
    return fillScale(picture, frame) * zoom;
}

QSizeF maxOffset(QSizeF picture, QSizeF frame, double zoom)
{
    const double scale = displayScale(picture, frame, zoom);
    if (scale <= 0)
        return {0, 0};
    // Half the overhang on each axis: that picture shows as 640 × 640 at zoom 1, so it may move
    // 140 sideways and 0 up or down.
    return {std::max(0.0, (scale * picture.width() - frame.width()) / 2),
            std::max(0.0, (scale * picture.height() - frame.height()) / 2)};
}

QPointF clampOffset(QPointF offset, QSizeF picture, QSizeF frame, double zoom)
{
    const QSizeF limit = maxOffset(picture, frame, zoom);
    return {std::min(std::max(offset.x(), -limit.width()), limit.width()),
            std::min(std::max(offset.y(), -limit.height()), limit.height())};
}

double clampZoom(double zoom)
{
    // NaN fails every comparison and would pass through min and max unchanged.
    if (std::isnan(zoom))
        return minimumZoom;
    return std::min(std::max(zoom, minimumZoom), maximumZoom);
}

QRectF cropRect(QSizeF picture, QSizeF frame, double zoom, QPointF offset)
{
    const double scale = displayScale(picture, frame, zoom);
    if (scale <= 0)
        return {};
    const QPointF clamped = clampOffset(offset, picture, frame, zoom);
    const double width = frame.width() / scale;
    const double height = frame.height() / scale;
    // Subtracted because moving the picture right uncovers what lies further left: with the offset
    // at 140, x is 218.75 − 140 / 0.64 = 0.
    return {(picture.width() - width) / 2 - clamped.x() / scale, (picture.height() - height) / 2 - clamped.y() / scale,
            width, height};
}

QSize renderedSize(QSizeF crop)
{
    const double longest = std::max(crop.width(), crop.height());
    // Multiplied before dividing, so a side that reaches the limit lands on it exactly.
    const auto side = [&](double length) {
        // A crop of 2250 × 4000 becomes 1152 × 2048; the lower bound of 1 keeps a very thin crop
        // from losing a side.
        return std::max(1, int(longest > maximumRenderedSide ? length * maximumRenderedSide / longest : length));
    };
    return {side(crop.width()), side(crop.height())};
}

} // namespace tessarin::CoverCropGeometry

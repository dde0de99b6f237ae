/*
 * Turns frozen display pictures into the pixels of one requested global rectangle.
 * composeRegionImage cuts the region into one piece per display it meets; a lone piece is returned
 * as a plain crop, while several are painted onto a shared canvas sized by pixelSize. Both ways go
 * through pixelCropRect, which converts points to pixels and flips y, because global space grows
 * upward while image rows run downward. Failures leave as CaptureError.
 */
#include "Tessarin/Screenshots/Capture/CaptureImageComposition.h"

#include "Tessarin/Screenshots/Capture/CaptureSnapshotService.h"

#include <QColorSpace>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace tessarin::CaptureImageComposition {

namespace {

using CaptureError = CaptureSnapshotService::CaptureError;

constexpr double maximumSide = 32768;
constexpr double maximumPixels = 100'000'000;

struct Piece {
    // Points into the caller's snapshot list, so a piece must not outlive that list.
    const CaptureDisplaySnapshot* snapshot;
    QRectF intersection;
};

QImage cropped(const Piece& piece)
{
    const QRect crop = pixelCropRect(piece.intersection, piece.snapshot->frame, piece.snapshot->image.size());
    if (crop.isEmpty())
        throw CaptureError(CaptureError::Kind::imageUnavailable);
    QImage image = piece.snapshot->image.copy(crop);
    if (image.isNull())
        throw CaptureError(CaptureError::Kind::imageUnavailable);
    return image;
}

} // namespace

bool isUsable(const QRectF& rect)
{
    return std::isfinite(rect.x()) && std::isfinite(rect.y()) && std::isfinite(rect.width())
           && std::isfinite(rect.height()) && rect.width() > 0 && rect.height() > 0;
}

QSize pixelSize(double width, double height, double scale)
{
    // NaN compares false with everything, so the `<= 0` tests alone would let it through.
    if (!std::isfinite(width) || !std::isfinite(height) || !std::isfinite(scale) || width <= 0 || height <= 0
        || scale <= 0)
        throw CaptureError(CaptureError::Kind::invalidRegion);
    const double pixelWidth = std::ceil(width * scale);
    const double pixelHeight = std::ceil(height * scale);
    // Checked while still double, because converting an out-of-range double to int is undefined.
    // Both limits matter: 32768 x 32768 passes the side limit but is over a thousand million
    // pixels.
    if (pixelWidth < 1 || pixelWidth > maximumSide || pixelHeight < 1 || pixelHeight > maximumSide
        || pixelWidth * pixelHeight > maximumPixels)
        throw CaptureError(CaptureError::Kind::imageTooLarge);
    return {int(pixelWidth), int(pixelHeight)};
}

QRect pixelCropRect(const QRectF& region, const QRectF& frame, QSize imageSize)
{
    const double w = imageSize.width();
    const double h = imageSize.height();
    // Global rectangles grow upward, so a QRectF's bottom() is the top edge here.
    const double left = std::floor((region.left() - frame.left()) * w / frame.width());
    // With a 1000 x 500 point frame at the origin and a 2000 x 1000 image, a region from y 400 to
    // 450 gives top (500 - 450) * 2 = 100 and bottom (500 - 400) * 2 = 200, so rows 100 to 199.
    const double top = std::floor((frame.bottom() - region.bottom()) * h / frame.height());
    const double right = std::ceil((region.right() - frame.left()) * w / frame.width());
    const double bottom = std::ceil((frame.bottom() - region.top()) * h / frame.height());
    const double clippedLeft = std::clamp(left, 0.0, w);
    const double clippedTop = std::clamp(top, 0.0, h);
    const double clippedRight = std::clamp(right, 0.0, w);
    const double clippedBottom = std::clamp(bottom, 0.0, h);
    if (clippedRight <= clippedLeft || clippedBottom <= clippedTop)
        return {};
    return {int(clippedLeft), int(clippedTop), int(clippedRight - clippedLeft), int(clippedBottom - clippedTop)};
}

QImage composeRegionImage(const QRectF& region, const QList<CaptureDisplaySnapshot>& snapshots)
{
    if (!isUsable(region))
        throw CaptureError(CaptureError::Kind::invalidRegion);
    QList<Piece> pieces;
    for (const CaptureDisplaySnapshot& snapshot : snapshots) {
        if (!isUsable(snapshot.frame) || snapshot.image.width() < 1 || snapshot.image.height() < 1)
            continue;
        // A display that merely touches the region's edge yields no area here and contributes no
        // piece.
        const QRectF intersection = region.intersected(snapshot.frame);
        if (isUsable(intersection))
            pieces.append({&snapshot, intersection});
    }
    if (pieces.isEmpty())
        throw CaptureError(CaptureError::Kind::invalidRegion);
    if (pieces.size() == 1)
        return cropped(pieces.front());

    QRectF united;
    double scale = 1;
    for (const Piece& piece : pieces) {
        united = united.isNull() ? piece.intersection : united.united(piece.intersection);
        // The densest axis of the densest display wins, and never less than one pixel per point.
        // With displays at 1 and 2 pixels per point the scale is 2, so the first one's crop is
        // drawn at double size.
        scale = std::max({scale, piece.snapshot->image.width() / piece.snapshot->frame.width(),
                          piece.snapshot->image.height() / piece.snapshot->frame.height()});
    }
    // The canvas spans the union of the pieces, not the region, so parts of the region beyond that
    // union add no pixels.
    const QSize size = pixelSize(united.width(), united.height(), scale);
    QImage composite(size, QImage::Format_RGBA8888_Premultiplied);
    if (composite.isNull())
        throw CaptureError(CaptureError::Kind::imageUnavailable);
    composite.setColorSpace(QColorSpace::SRgb);
    composite.fill(Qt::transparent);
    QPainter painter(&composite);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    for (const Piece& piece : pieces) {
        const QImage crop = cropped(piece);
        // The image's rows run downward from the region's top edge.
        const QRectF target(scale * (piece.intersection.left() - united.left()),
                            scale * (united.bottom() - piece.intersection.bottom()),
                            scale * piece.intersection.width(), scale * piece.intersection.height());
        painter.drawImage(target, crop);
    }
    // Painting must end before the image is returned; the painter's destructor would run only
    // after the return value is formed.
    painter.end();
    return composite;
}

} // namespace tessarin::CaptureImageComposition

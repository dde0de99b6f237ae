/*
 * Does the arithmetic of the selection overlay without keeping any state. Three coordinate spaces
 * meet here: global points with y upward, view points from the display's top-left corner with y
 * downward, and image pixels. Conversions between points and pixels take a separate ratio for each
 * axis and widen to whole pixels, so that no partly covered pixel is lost. The remaining functions
 * hit-test, resize and move the selection and place the toolbar and magnifier inside the overlay.
 */
#include "Tessarin/Screenshots/Editor/CaptureOverlayGeometry.h"

#include <algorithm>
#include <cmath>

namespace tessarin::CaptureOverlayGeometry {

namespace {

// Falls back to 1 for an empty frame, which avoids a division by zero.
double scaleOf(int pixels, double points) { return points > 0 ? pixels / points : 1.0; }

// Standardised, within the image, widened to whole pixels and clipped again.
QRectF wholePixels(const QRectF& crop, QSize imageSize)
{
    const QRectF image(0, 0, imageSize.width(), imageSize.height());
    const QRectF inside = crop.normalized().intersected(image);
    if (inside.isEmpty())
        return {};
    const QRectF widened = QRectF(QPointF(std::floor(inside.left()), std::floor(inside.top())),
                                  QPointF(std::ceil(inside.right()), std::ceil(inside.bottom())));
    return widened.intersected(image);
}

} // namespace

QPointF viewPoint(QPointF global, const QRectF& frame)
{
    // For a frame at (1440, -180) sized 1920 x 1080, bottom() is 900, so the global point (1500,
    // 800) becomes (60, 100).
    return {global.x() - frame.left(), frame.bottom() - global.y()};
}

QRectF viewRect(const QRectF& global, const QRectF& frame)
{
    // In global space bottom() is the larger y, the top edge of the rectangle on screen.
    return {global.left() - frame.left(), frame.bottom() - global.bottom(), global.width(), global.height()};
}

QRectF pixelRect(const QRectF& rect, QSizeF frameSize, QSize imageSize)
{
    const double sx = scaleOf(imageSize.width(), frameSize.width());
    const double sy = scaleOf(imageSize.height(), frameSize.height());
    // At 2 pixels per point, x from 10.3 to 20.2 becomes 20.6 to 40.4 and then 20 to 41, a width
    // of 21.
    const double left = std::floor(rect.left() * sx), top = std::floor(rect.top() * sy);
    return {left, top, std::ceil(rect.right() * sx) - left, std::ceil(rect.bottom() * sy) - top};
}

QRectF selectionFromCrop(const QRectF& crop, QSizeF frameSize, QSize imageSize)
{
    const QRectF pixels = wholePixels(crop, imageSize);
    const double sx = scaleOf(imageSize.width(), frameSize.width());
    const double sy = scaleOf(imageSize.height(), frameSize.height());
    return {pixels.x() / sx, pixels.y() / sy, pixels.width() / sx, pixels.height() / sy};
}

int hitEdges(QPointF point, const QRectF& rect)
{
    // The tests below measure the distance to endless lines; without this check a point far above
    // the selection but level with its left side would grab the left edge.
    if (!rect.adjusted(-edgeGrip, -edgeGrip, edgeGrip, edgeGrip).contains(point))
        return 0;
    int edges = 0;
    if (std::abs(point.x() - rect.left()) <= edgeGrip)
        edges |= left;
    if (std::abs(point.x() - rect.right()) <= edgeGrip)
        edges |= right;
    if (std::abs(point.y() - rect.top()) <= edgeGrip)
        edges |= top;
    if (std::abs(point.y() - rect.bottom()) <= edgeGrip)
        edges |= bottom;
    return edges;
}

QList<QPointF> handlePoints(const QRectF& r)
{
    const double midX = r.center().x(), midY = r.center().y();
    return {r.topLeft(),    {midX, r.top()},    r.topRight(),    {r.left(), midY},
            {r.right(), midY}, r.bottomLeft(), {midX, r.bottom()}, r.bottomRight()};
}

std::optional<QPointF> arrowKeyOffset(int key, Qt::KeyboardModifiers modifiers)
{
    // Tests only the Shift bit, so other modifiers held at the same time change nothing.
    const double step = modifiers & Qt::ShiftModifier ? 10 : 1;
    switch (key) {
    case Qt::Key_Left: return QPointF(-step, 0);
    case Qt::Key_Right: return QPointF(step, 0);
    case Qt::Key_Down: return QPointF(0, step);
    case Qt::Key_Up: return QPointF(0, -step);
    default: return std::nullopt;
    }
}

QRectF resized(const QRectF& start, int edges, QPointF point, const QRectF& bounds)
{
    double minX = start.left(), maxX = start.right(), minY = start.top(), maxY = start.bottom();
    // Dragging past the opposite edge stops short instead of flipping: with x from 10 to 50 and
    // the left edge pulled to 80, minX becomes 48.
    if (edges & left)
        minX = std::min(point.x(), maxX - smallestSide);
    if (edges & right)
        maxX = std::max(point.x(), minX + smallestSide);
    if (edges & top)
        minY = std::min(point.y(), maxY - smallestSide);
    if (edges & bottom)
        maxY = std::max(point.y(), minY + smallestSide);
    return QRectF(QPointF(minX, minY), QPointF(maxX, maxY)).intersected(bounds);
}

QRectF moved(const QRectF& start, QPointF offset, const QRectF& bounds)
{
    // Uses only the size of `bounds`, so `bounds` must start at (0, 0). A 20 wide selection pushed
    // to x 90 within 100 ends at 80.
    const double x = std::min(bounds.width() - start.width(), std::max(0.0, start.x() + offset.x()));
    const double y = std::min(bounds.height() - start.height(), std::max(0.0, start.y() + offset.y()));
    return {x, y, start.width(), start.height()};
}

QRectF nudgedCrop(const QRectF& crop, QPointF offset, QSize imageSize)
{
    // Snapping comes first, so x from 10.4 to 20.2 turns into 10 to 21, and a nudge of 1 gives 11
    // to 22 with the width kept.
    QRectF pixels = wholePixels(crop, imageSize);
    if (pixels.isEmpty())
        return crop;
    pixels.moveLeft(std::min(imageSize.width() - pixels.width(), std::max(0.0, pixels.x() + offset.x())));
    pixels.moveTop(std::min(imageSize.height() - pixels.height(), std::max(0.0, pixels.y() + offset.y())));
    return pixels;
}

QRectF toolbarFrame(const QRectF& selection, QSizeF bounds, double height)
{
    constexpr double margin = 8, gap = 10;
    const double width = std::min(bounds.width() - 2 * margin, 600.0);
    const double x = std::min(bounds.width() - width - margin, std::max(selection.center().x() - width / 2, margin));
    double y = selection.bottom() + gap;
    // With bounds 900 high, a selection from 200 to 870 and a height of 40, 880 + 40 exceeds 892,
    // so y becomes 150. Without room above either, the toolbar sits at the margin, over the
    // selection.
    if (y + height > bounds.height() - margin)
        y = std::max(selection.top() - height - gap, margin);
    return {x, y, width, height};
}

QRectF magnifierBox(QPointF pointer, QSizeF bounds)
{
    // The limits are the box size plus a gap, 150 + 14 and 122 + 16. On a 1440 wide display a
    // pointer at x 1400 puts the box at 1276 rather than 1424.
    return {std::min(pointer.x() + 24, bounds.width() - 164), std::min(pointer.y() + 24, bounds.height() - 138), 150,
            122};
}

QRect magnifiedPixels(QPoint pixel, QSize imageSize)
{
    // Near the left or top the block shifts to stay 18 wide: pixel 3 shows 0 to 17. Near the right
    // or bottom it shrinks: pixel 1995 of 2000 shows 1986 to 1999, 14 pixels.
    return QRect(std::max(pixel.x() - 9, 0), std::max(pixel.y() - 9, 0), 18, 18).intersected(QRect(QPoint(), imageSize));
}

} // namespace tessarin::CaptureOverlayGeometry

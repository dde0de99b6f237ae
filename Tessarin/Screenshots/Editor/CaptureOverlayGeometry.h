#pragma once

#include <QList>
#include <qnamespace.h>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QSizeF>

#include <optional>

namespace tessarin::CaptureOverlayGeometry {

// How far from an edge of the selection a press grabs that edge, in points.
inline constexpr double edgeGrip = 7;
// The smallest selection, in points, both for a new one and for resizing.
inline constexpr double smallestSide = 2;

// Edges of a selection, as a bit set.
enum Edge { left = 1, right = 2, top = 4, bottom = 8 };

// A display frame in global screen space (origin bottom-left, y upward) mapped onto the overlay,
// whose origin is the display's top-left corner with y downward.
QPointF viewPoint(QPointF global, const QRectF& frame);
QRectF viewRect(const QRectF& global, const QRectF& frame);

// The pixels of an image of `imageSize` that a view rectangle touches, edges rounded outwards.
QRectF pixelRect(const QRectF& rect, QSizeF frameSize, QSize imageSize);
// The other way: a crop rectangle (standardised, within the image, widened to whole pixels) in
// view points.
QRectF selectionFromCrop(const QRectF& crop, QSizeF frameSize, QSize imageSize);

// The edges within reach of a point: 0 outside the rectangle grown by `edgeGrip`.
int hitEdges(QPointF point, const QRectF& rect);
// Corners and edge middles: top-left, top, top-right, left, right, bottom-left, bottom,
// bottom-right.
QList<QPointF> handlePoints(const QRectF& rect);

// A nudge by an arrow key in image pixels: 1, or 10 with Shift; none for other keys.
std::optional<QPointF> arrowKeyOffset(int key, Qt::KeyboardModifiers modifiers);

// Resizes `start` by dragging `edges` to `point`, never below `smallestSide`, within `bounds`.
QRectF resized(const QRectF& start, int edges, QPointF point, const QRectF& bounds);
// Moves `start` by `offset`, kept inside `bounds`.
QRectF moved(const QRectF& start, QPointF offset, const QRectF& bounds);
// The crop moved by whole pixels, kept inside the image.
QRectF nudgedCrop(const QRectF& crop, QPointF offset, QSize imageSize);

// Where the toolbar of `height` goes: centred below the selection, above it when there is no
// room below, within 8 points of the bounds.
QRectF toolbarFrame(const QRectF& selection, QSizeF bounds, double height);

// The magnifier's box for a pointer, kept on the display.
QRectF magnifierBox(QPointF pointer, QSizeF bounds);
// The image pixels the magnifier shows around the pixel under the pointer.
QRect magnifiedPixels(QPoint pixel, QSize imageSize);

} // namespace tessarin::CaptureOverlayGeometry

#pragma once

#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QSizeF>

namespace tessarin {

// The framing of a cover: a 9 : 16 portrait frame over a picture of W × H pixels that the user
// zooms (1 to 4, on top of the scale that just covers the frame) and moves. Offsets are the
// picture centre's displacement from the frame centre in points, x right and y down; every
// offset is clamped so the picture always covers the frame. Pure functions; any thread.
namespace CoverCropGeometry {

inline constexpr double minimumZoom = 1;
inline constexpr double maximumZoom = 4;
inline constexpr double aspect = 16.0 / 9.0;
inline constexpr int maximumRenderedSide = 2048;

// The largest portrait frame at most `area`'s width − 32 wide and its height high.
QSizeF frameSize(QSizeF area);
// Points per picture pixel at which the picture just covers the frame.
double fillScale(QSizeF picture, QSizeF frame);
// The fill scale times the zoom; 0 without a picture.
double displayScale(QSizeF picture, QSizeF frame, double zoom);
// How far the picture's centre may move from the frame's centre, per axis.
QSizeF maxOffset(QSizeF picture, QSizeF frame, double zoom);
QPointF clampOffset(QPointF offset, QSizeF picture, QSizeF frame, double zoom);
// A zoom within 1...4; NaN gives 1.
double clampZoom(double zoom);
// The frame in picture pixels, origin top-left.
QRectF cropRect(QSizeF picture, QSizeF frame, double zoom, QPointF offset);
// The rendered cover's pixels for a crop: at most 2048 on the longer side, never enlarged.
QSize renderedSize(QSizeF crop);

} // namespace CoverCropGeometry
} // namespace tessarin

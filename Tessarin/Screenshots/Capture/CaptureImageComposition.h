#pragma once

#include "Tessarin/Screenshots/Capture/CaptureDisplaySnapshot.h"

#include <QImage>
#include <QList>
#include <QRect>
#include <QRectF>
#include <QSize>

// The pixel arithmetic of screen captures: image sizes within the limits, the part of a display
// picture that shows a global rectangle, and one image of a region from several displays.
// Failures throw CaptureSnapshotService::CaptureError.
namespace tessarin::CaptureImageComposition {

// Finite, with a width and height above zero.
bool isUsable(const QRectF& rect);

// Points times scale, rounded up: each side 1 to 32768 pixels, at most 100,000,000 in all.
QSize pixelSize(double width, double height, double scale);

// The pixels of an image of `imageSize` showing the display `frame` that cover `region`
// (global rectangles), edges rounded outward and clipped to the image.
QRect pixelCropRect(const QRectF& region, const QRectF& frame, QSize imageSize);

// `region` from the snapshots that cover it: one display's crop at its own density, or a
// composite at the densest display's density with uncovered parts transparent.
QImage composeRegionImage(const QRectF& region, const QList<CaptureDisplaySnapshot>& snapshots);

} // namespace tessarin::CaptureImageComposition

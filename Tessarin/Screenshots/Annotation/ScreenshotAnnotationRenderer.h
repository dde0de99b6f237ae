#pragma once

#include "Tessarin/Screenshots/Annotation/ScreenshotAnnotation.h"

#include <QImage>
#include <QList>
#include <QPolygonF>
#include <QRect>
#include <QRectF>
#include <QSize>

namespace tessarin::ScreenshotAnnotationRenderer {

// The part of the picture a crop rectangle yields: standardised, within the picture, widened
// to whole pixels. Empty when no whole pixel remains.
QRect usableCrop(QRectF cropRect, QSize imageSize);

// The usable crop of the source with every annotation drawn over it in list order, one pixel per
// source pixel, premultiplied ARGB in sRGB. A null image when the crop is unusable.
QImage render(const QImage& source, QRectF cropRect, const QList<ScreenshotAnnotation>& annotations);

// The usable crop of the source smoothly scaled to `size`, premultiplied ARGB in sRGB, for
// annotations drawn over it with draw(). A null image when the crop or the size is unusable.
QImage scaledCrop(const QImage& source, QRectF cropRect, QSize size);

// Draws one annotation onto a bitmap that shows `crop` of the source stretched over the whole
// bitmap; annotation geometry is in source pixels. A mosaic pixelates what the bitmap shows so far.
void draw(QImage& bitmap, const ScreenshotAnnotation& annotation, const QRect& crop);

// The open head of an arrow: wing, tip, wing.
QPolygonF arrowHead(const ScreenshotAnnotation& arrow);
// How many tiles a mosaic over an area of that size shows at a stroke width.
QSize mosaicTiles(QSize area, double width);

} // namespace tessarin::ScreenshotAnnotationRenderer

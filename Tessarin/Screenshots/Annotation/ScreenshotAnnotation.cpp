/*
 * Works out where one annotation lies, shifts it and decides whether a point hits it. Everything
 * is measured in picture pixels, so a caller with a tolerance in screen units has to convert it
 * first. Hit testing starts from the bounds: boxes compare the point with grown or shrunk copies
 * of them, ellipses use a normalised radius, and strokes use the distance to their segments.
 */
#include "Tessarin/Screenshots/Annotation/ScreenshotAnnotation.h"

#include <QLineF>

#include <algorithm>
#include <cmath>

namespace tessarin {

namespace {

// Minimum edges inside, maximum edges outside; an empty or negative box holds nothing.
bool boxContains(const QRectF& box, QPointF point)
{
    return box.width() > 0 && box.height() > 0 && point.x() >= box.left() && point.x() < box.left() + box.width()
        && point.y() >= box.top() && point.y() < box.top() + box.height();
}

// A negative amount shrinks the box. Shrinking by more than half a side gives a negative size,
// which boxContains treats as empty.
QRectF grown(const QRectF& box, double by) { return box.adjusted(-by, -by, by, by); }

double distanceToSegment(QPointF point, QPointF a, QPointF b)
{
    const QPointF d = b - a;
    const double length = QPointF::dotProduct(d, d);
    // Coinciding ends give no direction to project on, and the division below would be by zero.
    if (!(length > 0))
        return QLineF(point, a).length();
    // The length is squared, so u is the fraction of the way from a to b. From (0,0) to (10,0),
    // the point (13,4) gives 130/100, clamped to 1, and a distance of 5 from b.
    const double u = std::clamp(QPointF::dotProduct(point - a, d) / length, 0.0, 1.0);
    return QLineF(point, a + u * d).length();
}

} // namespace

QRectF ScreenshotAnnotation::bounds() const
{
    if (tool == ScreenshotAnnotationTool::pen && !points.isEmpty()) {
        double left = points.first().x(), right = left, top = points.first().y(), bottom = top;
        for (const QPointF& point : points) {
            left = std::min(left, point.x());
            right = std::max(right, point.x());
            top = std::min(top, point.y());
            bottom = std::max(bottom, point.y());
        }
        return QRectF(left, top, right - left, bottom - top);
    }
    return QRectF(std::min(start.x(), end.x()), std::min(start.y(), end.y()), std::abs(end.x() - start.x()),
                  std::abs(end.y() - start.y()));
}

void ScreenshotAnnotation::moveBy(QPointF offset)
{
    start += offset;
    end += offset;
    for (QPointF& point : points)
        point += offset;
}

bool ScreenshotAnnotation::contains(QPointF point, double tolerance) const
{
    const QRectF box = bounds();
    switch (tool) {
    case ScreenshotAnnotationTool::selection:
    case ScreenshotAnnotationTool::move:
        return false;
    case ScreenshotAnnotationTool::rectangle:
        // With tolerance 6 the hit area is a frame from 6 pixels outside the edge to 6 inside. A
        // box 12 pixels or less on one side has no hole left and is picked anywhere.
        return boxContains(grown(box, tolerance), point) && !boxContains(grown(box, -tolerance), point);
    case ScreenshotAnnotationTool::ellipse: {
        if (!(box.width() > 0 && box.height() > 0))
            return false;
        const double nx = (point.x() - box.center().x()) / (box.width() / 2);
        const double ny = (point.y() - box.center().y()) / (box.height() / 2);
        // The tolerance becomes a share of the shorter radius: a 100 by 40 box with tolerance 6
        // allows 0.3, which is 6 pixels across the short axis and 15 along the long one.
        const double allowed = tolerance / std::max(std::min(box.width(), box.height()) / 2, 1.0);
        return std::abs(std::sqrt(nx * nx + ny * ny) - 1) <= allowed;
    }
    case ScreenshotAnnotationTool::line:
    case ScreenshotAnnotationTool::arrow:
        return distanceToSegment(point, start, end) <= tolerance + width;
    case ScreenshotAnnotationTool::highlight:
        return distanceToSegment(point, start, end) <= tolerance + 3 * width;
    case ScreenshotAnnotationTool::pen:
        if (points.isEmpty())
            return false;
        // A single point forms no segment, so the loop below would never match a dot.
        if (points.size() == 1)
            return QLineF(point, points.first()).length() <= tolerance + width / 2;
        for (qsizetype index = 1; index < points.size(); ++index) {
            if (distanceToSegment(point, points[index - 1], points[index]) <= tolerance + width / 2)
                return true;
        }
        return false;
    case ScreenshotAnnotationTool::number:
    case ScreenshotAnnotationTool::mosaic:
    case ScreenshotAnnotationTool::redact:
    case ScreenshotAnnotationTool::text:
    case ScreenshotAnnotationTool::emoji:
        return boxContains(grown(box, tolerance), point);
    }
    return false;
}

} // namespace tessarin

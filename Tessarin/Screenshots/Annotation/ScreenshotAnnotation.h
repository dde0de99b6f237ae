#pragma once

#include "Tessarin/Screenshots/Annotation/ScreenshotAnnotationTool.h"

#include <QColor>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QUuid>

namespace tessarin {

// One annotation over a picture, in the picture's pixels (origin top-left, y downwards).
struct ScreenshotAnnotation {
    // Survives edits, moves and undo.
    QUuid id;
    ScreenshotAnnotationTool tool = ScreenshotAnnotationTool::rectangle;
    // Corners of the box, or the ends of a segment.
    QPointF start;
    QPointF end;
    // The free-hand path of a pen stroke; other kinds keep the point they were created at.
    QList<QPointF> points;
    // Stroke, fill and text colour.
    QColor color;
    // Stroke width in picture pixels, at least 1.
    double width = 1;
    // The text of text, emoji and number annotations; empty otherwise.
    QString text;
    // Font size in picture pixels for text, emoji and number annotations.
    double fontSize = 20;

    // A pen stroke's points' bounding box; for every other kind the box between start and end.
    QRectF bounds() const;
    void moveBy(QPointF offset);
    // Whether a click at the point picks this annotation: near the outline of outlined shapes
    // and strokes, anywhere inside filled boxes.
    bool contains(QPointF point, double tolerance) const;

    bool operator==(const ScreenshotAnnotation&) const = default;
};

} // namespace tessarin

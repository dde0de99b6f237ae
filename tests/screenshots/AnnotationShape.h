#pragma once

#include "Tessarin/Screenshots/Annotation/ScreenshotAnnotation.h"

namespace tessarin::testing {

// An annotation spanning start to end, built by hand rather than from a document's style.
inline ScreenshotAnnotation annotationShape(ScreenshotAnnotationTool tool, QPointF start, QPointF end,
                                            double width = 4, QColor colour = Qt::red)
{
    ScreenshotAnnotation annotation;
    annotation.id = QUuid::createUuid();
    annotation.tool = tool;
    annotation.start = start;
    annotation.end = end;
    annotation.points = {start};
    annotation.width = width;
    annotation.color = colour;
    return annotation;
}

} // namespace tessarin::testing

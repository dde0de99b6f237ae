#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace tessarin {

// The annotation tools in toolbar order. The first two make no annotation: `selection` adjusts
// the crop region, `move` selects, moves and restyles existing annotations.
enum class ScreenshotAnnotationTool {
    selection,
    move,
    rectangle,
    ellipse,
    line,
    arrow,
    pen,
    highlight,
    number,
    mosaic,
    redact,
    text,
    emoji,
};

namespace ScreenshotAnnotationTools {

QList<ScreenshotAnnotationTool> allCases();
// The case name, e.g. "arrow".
QString rawValue(ScreenshotAnnotationTool tool);
std::optional<ScreenshotAnnotationTool> fromRawValue(const QString& raw);

} // namespace ScreenshotAnnotationTools
} // namespace tessarin

/*
 * Converts annotation tools to and from their text names through one table indexed by the enum
 * value.
 */
#include "Tessarin/Screenshots/Annotation/ScreenshotAnnotationTool.h"

namespace tessarin::ScreenshotAnnotationTools {

namespace {
// Must keep the enum's order, since the position is the value; the assertion below compares only
// the counts.
constexpr const char* rawValues[] = {
    "selection", "move", "rectangle", "ellipse", "line", "arrow", "pen",
    "highlight", "number", "mosaic", "redact", "text", "emoji",
};
constexpr int toolCount = int(std::size(rawValues));
static_assert(toolCount == int(ScreenshotAnnotationTool::emoji) + 1);
} // namespace

QList<ScreenshotAnnotationTool> allCases()
{
    QList<ScreenshotAnnotationTool> tools;
    for (int index = 0; index < toolCount; ++index)
        tools.append(ScreenshotAnnotationTool(index));
    return tools;
}

QString rawValue(ScreenshotAnnotationTool tool) { return QString::fromLatin1(rawValues[int(tool)]); }

// The match is exact and case-sensitive: "arrow" yields the tool, while "Arrow" yields nullopt.
std::optional<ScreenshotAnnotationTool> fromRawValue(const QString& raw)
{
    for (int index = 0; index < toolCount; ++index) {
        if (raw == QLatin1String(rawValues[index]))
            return ScreenshotAnnotationTool(index);
    }
    return std::nullopt;
}

} // namespace tessarin::ScreenshotAnnotationTools

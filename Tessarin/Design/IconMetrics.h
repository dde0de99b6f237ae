#pragma once

#include "Tessarin/Design/AppIcon.h"

#include <QPointF>

namespace tessarin::IconMetrics {

// How a glyph is scaled and centred so that glyphs of different extent look equally large.
struct Metrics {
    double scale = 1;
    QPointF center{12, 12};
    bool operator==(const Metrics&) const = default;
};

// Computed once per distinct glyph and kept for the process; any thread.
Metrics metrics(const IconGlyph& glyph);
// The rule on a measured extent (the larger side of the glyph's united bounds): 18 ÷ extent
// from 12 units on, at most 1.3; smaller marks keep their size.
double scaleForExtent(double extent);
// The united bounds of the glyph's elements, strokes included.
QRectF bounds(const IconGlyph& glyph);

} // namespace tessarin::IconMetrics

#pragma once

#include <QPainterPath>
#include <QPointF>
#include <QString>

namespace tessarin::SVGPath {

// SVG path data (M L H V C S A Z, absolute and relative) into a path in the same coordinates.
// Never fails: reading stops at the first number that cannot be read, and the path built so
// far is returned.
QPainterPath parse(const QString& data);

// The signed angle in radians from u to v; 0 when either vector has no length.
double vectorAngle(QPointF u, QPointF v);

} // namespace tessarin::SVGPath

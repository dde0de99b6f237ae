#pragma once

#include "Tessarin/Design/DesignTokens.h"

#include <QPalette>

class QWidget;

namespace tessarin {

// Gives one role of the widget's palette the token's value (with `alpha` when given) for the
// appearance `drawnIn` is drawn in, and again whenever that appearance changes, where a resolved
// colour would stay that of the old one. `drawnIn` is the widget itself by default; for the
// Window role it must be one whose own Window follows the appearance (the parent), since the
// widget's appearance is read from that role. A later call for the same role replaces this one.
void setTokenColor(QWidget* widget, QPalette::ColorRole role, const ColorToken& token, QWidget* drawnIn = nullptr,
                   double alpha = 1.0);
// A window's own background in the token, following the application's appearance.
void setWindowTokenColor(QWidget* window, const ColorToken& token);

} // namespace tessarin

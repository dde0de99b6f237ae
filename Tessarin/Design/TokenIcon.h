#pragma once

#include "Tessarin/Design/AppIcon.h"
#include "Tessarin/Design/DesignTokens.h"

class QAbstractButton;
class QAction;
class QWidget;

namespace tessarin {

// Gives the button the built-in icon tinted with the token's value, and tints it again whenever
// the appearance the button is drawn in changes, where a tinted picture would keep the old one.
void setTokenIcon(QAbstractButton* button, AppIcon icon, AppIconVariant variant, double size, const ColorToken& token);
// The same for a menu entry, tinted for the appearance `drawnIn` is drawn in.
void setTokenIcon(QAction* action, QWidget* drawnIn, AppIcon icon, AppIconVariant variant, double size,
                  const ColorToken& token);

} // namespace tessarin

#pragma once

#include "Tessarin/Design/AppIcon.h"
#include "Tessarin/Design/DesignTokens.h"

class QAbstractButton;

namespace tessarin {

// Gives the button the built-in icon tinted with the token's value, and tints it again whenever
// the appearance the button is drawn in changes, where a tinted picture would keep the old one.
void setTokenIcon(QAbstractButton* button, AppIcon icon, AppIconVariant variant, double size, const ColorToken& token);

} // namespace tessarin

/*
 * Copies the panel colour once, lowers its alpha in both appearances, and shares that copy.
 */
#include "Tessarin/Design/RegularMaterial.h"

namespace tessarin {

const ColorToken& regularMaterial()
{
    static const ColorToken token = [] {
        ColorToken t = DesignTokens::panelBackground();
        t.light.setAlphaF(0.85f);
        t.dark.setAlphaF(0.85f);
        return t;
    }();
    return token;
}

} // namespace tessarin

#pragma once

#include "Tessarin/Design/DesignTokens.h"

namespace tessarin {

// The fill of what floats over content (a loading badge, a round button over a picture, a capsule
// over the list): the panel's colour, a little translucent, as nothing blurs what lies behind.
const ColorToken& regularMaterial();

} // namespace tessarin

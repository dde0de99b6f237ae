#pragma once

#include "Tessarin/Design/DesignTokens.h"

namespace tessarin {

// Puts the whole application in one appearance: its palette, every window's, the tooltips', and
// every widget drawn under a style sheet, which takes no palette from its parents and would keep
// the old one (with everything inside it) until rebuilt.
void switchAppearance(Appearance appearance);

} // namespace tessarin

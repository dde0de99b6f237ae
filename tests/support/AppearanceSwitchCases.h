#pragma once

#include "Tessarin/Design/DesignTokens.h"

namespace tessarin::test {

// A view made in one appearance and looked at in another: each appearance alone, and each switched
// to the other while the view is on screen, where a colour resolved when it was made would stay.
struct AppearanceSwitchCase {
    Appearance madeIn, shownIn;
    const char* name;
};

inline constexpr AppearanceSwitchCase appearanceSwitchCases[] = {
    {Appearance::light, Appearance::light, "light"},
    {Appearance::dark, Appearance::dark, "dark"},
    {Appearance::light, Appearance::dark, "switched to dark"},
    {Appearance::dark, Appearance::light, "switched to light"},
};

} // namespace tessarin::test

#pragma once

#include "tools/screenshot-tour/AccountTour.h"

namespace tessarin {

// The screenshot editor's toolbar over a captured picture: the selection tool with its hint,
// the rectangle tool with palette and widths after one change, and the text and emoji tools in
// the dark appearance.
void shootScreenshotToolbarScreens(const TourShot& shoot);

} // namespace tessarin

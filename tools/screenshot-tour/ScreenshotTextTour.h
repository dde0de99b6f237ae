#pragma once

#include "tools/screenshot-tour/AccountTour.h"

namespace tessarin {

// The text window on a picture with Chinese and English lines: while it reads them, with the
// text read, and opened for translation on a system without a translation service.
void shootScreenshotTextScreens(const TourShot& shoot);

} // namespace tessarin

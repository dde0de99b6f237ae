#pragma once

#include "tools/screenshot-tour/AccountTour.h"

namespace tessarin {

// The review window of a long screenshot: the editor toolbar above the tall picture with a few
// annotations, in the light and the dark appearance.
void shootLongScreenshotReviewScreens(const TourShot& shoot);

} // namespace tessarin

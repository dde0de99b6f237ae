#pragma once

#include "tools/screenshot-tour/AccountTour.h"

namespace tessarin {

// The image and video viewer: a picture with its controls, a video, a failed load, the empty
// viewer and a separate viewer window.
void shootMediaViewerScreens(const TourShot& shoot);

} // namespace tessarin

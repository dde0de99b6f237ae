#pragma once

#include "tools/screenshot-tour/AccountTour.h"

namespace tessarin {

// The image bubble in each of its states: pictures of both shapes, loading, preview failed,
// image gone from disk, and the stacked card.
void shootMediaScreens(const TourShot& shoot);

} // namespace tessarin

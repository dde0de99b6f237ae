#pragma once

#include "tools/screenshot-tour/AccountTour.h"

namespace tessarin {

// File cards of every kind in every transfer state, incoming and outgoing, light and dark.
void shootFileCardScreens(const TourShot& shoot);

} // namespace tessarin

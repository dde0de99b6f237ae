#pragma once

#include "tools/screenshot-tour/AccountTour.h"

namespace tessarin {

// The device-link sheet in every stage, on both ends of a link.
void shootLinkSheetStages(const TourShot& shoot);

} // namespace tessarin

#pragma once

#include "tools/screenshot-tour/AccountTour.h"

namespace tessarin {

// The in-app link preview over a page of a local server: shown, loading and unreachable.
void shootLinkPreviewScreens(const TourShot& shoot);

} // namespace tessarin

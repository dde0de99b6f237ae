#pragma once

#include "tools/screenshot-tour/AccountTour.h"

namespace tessarin {

// The file preview window: loading, a PDF, a failure, a format it cannot show, and media.
void shootFilePreviewScreens(const TourShot& shoot);

} // namespace tessarin

#pragma once

#include "tools/screenshot-tour/AccountTour.h"

namespace tessarin {

// The annotation canvas over a captured chat window: every kind of annotation with the moved
// arrow outlined, then a text being typed in place.
void shootScreenshotAnnotationScreens(const TourShot& shoot);

} // namespace tessarin

#pragma once

#include "tools/screenshot-tour/AccountTour.h"

namespace tessarin {

// The gallery window showing a picture, its grid, and an item whose file could not be fetched.
void shootGalleryScreens(const TourShot& shoot, AppModel* model);

} // namespace tessarin

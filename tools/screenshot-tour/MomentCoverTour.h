#pragma once

#include "tools/screenshot-tour/AccountTour.h"

namespace tessarin {

// The moments cover: the default cover with its hint, a cover saved through the crop sheet in
// the running window, the cover expanded with "换封面", light and dark; the crop sheet framing a
// picture and with a picture it cannot read.
void shootMomentCoverScreens(const TourShot& shoot, MainWindow* window, AppModel* model);

} // namespace tessarin

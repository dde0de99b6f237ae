#pragma once

#include "tools/screenshot-tour/AccountTour.h"

namespace tessarin {

class AppModel;

// A post's media beyond the viewer itself: the viewer's action menu, the forwarding window
// choosing and after a partial failure, and the video tiles and link cards of the feed, each
// light and dark.
void shootMomentMediaScreens(const TourShot& shoot, AppModel* model);

} // namespace tessarin

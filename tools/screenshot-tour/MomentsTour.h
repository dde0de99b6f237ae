#pragma once

#include "tools/screenshot-tour/AccountTour.h"

namespace tessarin {

// The discover section's moments feed: empty, with a friend's text and image posts and an own
// post with a link, scrolled under the top bar, the like and comment menu, the comment input,
// a post whose signature did not verify, and the compact layout's two columns.
void shootMomentsScreens(const TourShot& shoot, MainWindow* window, AppModel* model, AppModel* friendModel);

} // namespace tessarin

#pragma once

#include "tools/screenshot-tour/AccountTour.h"

namespace tessarin {

class AppModel;

// The moment composer: the sheet with images, nine images, a video, an error, publishing and
// importing; the link editor, the keep-draft question, the audience sheet and the emoji panel.
void shootMomentComposerScreens(const TourShot& shoot, AppModel* model);

} // namespace tessarin

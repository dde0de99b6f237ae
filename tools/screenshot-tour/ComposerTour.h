#pragma once

#include "tools/screenshot-tour/AccountTour.h"

namespace tessarin {

// The composer's pieces on their own: editor with the attachment strip, emoji panel, mention
// picker, selection toolbar and the export menu, seeded with local files.
void shootComposerScreens(const TourShot& shoot);

} // namespace tessarin

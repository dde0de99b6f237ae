#pragma once

#include "tools/screenshot-tour/AccountTour.h"

namespace tessarin {

class MainWindow;

// Screenshots: a region of the main window pinned as a floating panel, alone, over the window
// with its context menu open, and after its grip was dragged smaller.
void shootPinnedScreenshots(const TourShot& shoot, MainWindow* window);

} // namespace tessarin

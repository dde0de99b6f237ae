#pragma once

#include "tools/screenshot-tour/AccountTour.h"

namespace tessarin {

class MainWindow;

// The scrolling capture's control panel beside its outlined region over the main window: while
// frames are being stitched, and paused by a capture error with the resume button shown.
void shootScrollingCaptureScreens(const TourShot& shoot, MainWindow* window);

} // namespace tessarin

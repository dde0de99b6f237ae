#pragma once

#include "tools/screenshot-tour/AccountTour.h"

namespace tessarin {

class MainWindow;

// Screenshots: the overlay over a frozen picture of the main window, picking a window with the
// magnifier at the pointer, editing a selection with the toolbar, and with a failure's message.
void shootCaptureOverlay(const TourShot& shoot, MainWindow* window);

} // namespace tessarin

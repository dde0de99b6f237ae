#pragma once

#include "tools/screenshot-tour/AccountTour.h"

namespace tessarin {

// Shoots a window of its own under a strip that shows its title, as a title bar would (offscreen
// windows have none).
void shootFramedWindow(const TourShot& shoot, const QString& name, QWidget* window);

} // namespace tessarin

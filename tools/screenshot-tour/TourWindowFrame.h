#pragma once

#include "tools/screenshot-tour/AccountTour.h"

class QImage;

namespace tessarin {

// Shoots a window of its own under a strip that shows its title, as a title bar would (offscreen
// windows have none).
void shootFramedWindow(const TourShot& shoot, const QString& name, QWidget* window);
// Shoots a picture made by the tour itself (several windows composed into one desktop).
void shootPicture(const TourShot& shoot, const QString& name, const QImage& picture);

} // namespace tessarin

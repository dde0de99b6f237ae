#pragma once

#include "tools/screenshot-tour/AccountTour.h"

namespace tessarin {

class AppPreferences;

// What happens with a finished screenshot: the preview with its picture, copied, sending and
// unreadable; the screenshot settings sheet; the forward sheet with two recipients ticked,
// while sending, after one send failed, without matches and with an unreadable file; both
// sheets in the dark appearance.
void shootScreenshotResultScreens(const TourShot& shoot, AppModel* model, AppPreferences* preferences);

} // namespace tessarin

#pragma once

#include "tools/screenshot-tour/AccountTour.h"

namespace tessarin {

class AppPreferences;

// A few screens again under the English interface, while the model is ready: the main window
// switched to English from the settings while a draft was being written, the chats with a
// conversation open, the contacts, the onboarding form, the device-removed screen. Chinese is
// back afterwards.
void shootEnglishScreens(const TourShot& shoot, MainWindow* window, AppPreferences* preferences, AppModel* model);

} // namespace tessarin

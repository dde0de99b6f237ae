#pragma once

#include "tools/screenshot-tour/AccountTour.h"

namespace tessarin {

class AppModel;
class AppPreferences;

// The settings window opened from the shell while signed in: a page not built yet and the
// notifications page (also scrolled to its end, and dark with notifications off).
void shootSettingsScreens(const TourShot& shoot, MainWindow* window, AppPreferences* preferences);
// The shortcuts, plug-ins and About pages with their alerts, sheets and export results, also
// dark and in English.
void shootShortcutAndAboutSettings(const TourShot& shoot, MainWindow* window, AppPreferences* preferences);
// The release-notes card over the main window: short and long notes, light and dark, English.
void shootReleaseNotesCards(const TourShot& shoot, MainWindow* window, AppPreferences* preferences);
// The account and general pages under the English interface (switched on by the caller).
void shootEnglishSettingsPages(const TourShot& shoot, AppModel* model);
// The settings window of a locked account.
void shootLockedSettings(const TourShot& shoot, MainWindow* window);

} // namespace tessarin

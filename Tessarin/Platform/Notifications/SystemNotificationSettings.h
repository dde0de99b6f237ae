#pragma once

namespace tessarin {

// Opens the desktop's own notification settings (GNOME's, KDE's or Xfce's settings program,
// whichever is installed); false when none is.
bool openSystemNotificationSettings();

} // namespace tessarin

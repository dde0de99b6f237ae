#pragma once

class QWidget;

namespace tessarin {

// Asks the X11 window manager to show a top-level window on every virtual desktop
// (_NET_WM_DESKTOP 0xFFFFFFFF and _NET_WM_STATE_STICKY). Qt has no flag for it. Must run before
// the window is first shown, since the manager reads both when it maps the window; elsewhere
// (Wayland, offscreen) it does nothing, and returns whether the hint was set.
bool requestAllDesktops(QWidget* window);

} // namespace tessarin

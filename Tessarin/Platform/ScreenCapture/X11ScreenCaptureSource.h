#pragma once

#include "Tessarin/Platform/ScreenCapture/ScreenCaptureSource.h"

namespace tessarin {

// The desktop's screens, windows and pictures on X11: the screens as the toolkit lists them,
// the window manager's stacking list (the root window's children without one) and a grab of the
// root window per screen. A grab shows everything on the screen, so windows cannot be left out.
// Other sessions (Wayland, offscreen, an X server inside a Wayland session, whose root window
// shows none of the other windows) list no windows and refuse to capture.
class X11ScreenCaptureSource final : public ScreenCaptureSource {
public:
    static bool isAvailable();

    QList<Screen> screens() const override;
    std::optional<QList<Window>> windows() const override;
    QCoro::Task<Content> content(std::stop_token stop) override;
    bool hasCaptureAccess() const override { return true; }
    void requestCaptureAccess() override {}
    bool canExcludeWindows() const override { return false; }
    QCoro::Task<QImage> captureDisplay(Display display, QSize pixelSize, QList<quint32> excludedWindowIDs,
                                       std::stop_token stop) override;
};

} // namespace tessarin

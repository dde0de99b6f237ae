#pragma once

// Watches an X display for the first painted frame of a program's top-level window, through the
// DAMAGE extension: every window made on the screen is watched from its creation, and each time
// one of the program's windows is drawn on, the window is grabbed and looked at. A frame counts as
// painted when it covers the window (no pixel of the screen's background colour shows through)
// and holds more than a few colours (more than a background fill).

#include <QImage>
#include <QProcess>
#include <QString>

#include <optional>

typedef struct _XDisplay Display;

namespace tessarin::bench {

struct FirstFrame {
    double milliseconds = 0;  // from just before the program was started to the painted frame's drawing
    qint64 residentKiB = 0;   // the program's resident size (VmRSS) then
    QImage frame;
};

class FirstFrameWatch {
public:
    // Paints the screen's background a colour no window uses; throws std::runtime_error when the
    // display or its DAMAGE extension is missing.
    explicit FirstFrameWatch(const QString& display);
    ~FirstFrameWatch();
    FirstFrameWatch(const FirstFrameWatch&) = delete;
    FirstFrameWatch& operator=(const FirstFrameWatch&) = delete;

    // Starts `program` (its environment set) and waits up to `timeoutMs` for its first painted
    // window; the program keeps running.
    std::optional<FirstFrame> start(QProcess& program, int timeoutMs);

private:
    Display* m_display = nullptr;
    int m_damageEvent = 0;
};

} // namespace tessarin::bench

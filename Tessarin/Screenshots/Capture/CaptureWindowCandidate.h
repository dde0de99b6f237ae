#pragma once

#include <QRectF>
#include <QString>

namespace tessarin {

// One on-screen window the user can pick with a click. `frame` is in global screen space
// (points, origin at the bottom-left corner of the main display, y upward).
struct CaptureWindowCandidate {
    quint32 windowID = 0;
    QRectF frame;
    qint32 ownerPID = 0;
    QString title;

    friend bool operator==(const CaptureWindowCandidate&, const CaptureWindowCandidate&) = default;
};

} // namespace tessarin

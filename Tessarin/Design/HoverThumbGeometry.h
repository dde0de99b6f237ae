#pragma once

#include <QRectF>

namespace tessarin {

// Where the hover thumb sits for a document, its visible part and the thumb's track.
struct HoverThumbGeometry {
    double fraction = 0;          // 0 at the top of the document, 1 at the bottom
    double pageFraction = 1;      // visible height ÷ scrollable distance
    double travel = 0;            // how far the thumb can move along its track
    QRectF thumbRect;
    bool canScroll = false;
    double remainingToBottom = 0; // points of document below the visible part

    // `document` and `visible` in document coordinates (y grows downward when flipped).
    static HoverThumbGeometry compute(const QRectF& document, const QRectF& visible, bool flipped, const QRectF& track);
    // The track of a thumb view of that size, leaving `topInset` points free at the top.
    static QRectF track(const QRectF& bounds, double topInset);

    bool operator==(const HoverThumbGeometry&) const = default;
};

} // namespace tessarin

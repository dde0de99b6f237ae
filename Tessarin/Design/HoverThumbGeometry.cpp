/*
 * Turns a document, its visible part and a track into a thumb rectangle and a scroll position,
 * keeping no state between calls.
 */
#include "Tessarin/Design/HoverThumbGeometry.h"

#include <algorithm>
#include <cmath>

namespace tessarin {

QRectF HoverThumbGeometry::track(const QRectF& bounds, double topInset)
{
    const double inset = std::clamp(std::isfinite(topInset) ? topInset : 0.0, 0.0, std::max(0.0, bounds.height()));
    return {bounds.x(), bounds.top() + inset, bounds.width(), std::max(0.0, bounds.height() - inset)};
}

HoverThumbGeometry HoverThumbGeometry::compute(const QRectF& document, const QRectF& visible, bool flipped,
                                               const QRectF& track)
{
    HoverThumbGeometry g;
    const double d = document.height(), v = visible.height();
    if (!std::isfinite(d) || !std::isfinite(v) || d <= 0 || v <= 0)
        return g;
    const double scrollable = d - v;
    if (!(scrollable > 1.0))
        return g;
    const double position = (visible.top() - document.top()) / scrollable;
    g.fraction = std::clamp(flipped ? position : 1 - position, 0.0, 1.0);
    g.remainingToBottom = scrollable * (1 - g.fraction);
    g.pageFraction = v / scrollable;
    // The position is already filled in: a track too small for a thumb still gives the distance to
    // the bottom.
    if (!std::isfinite(track.width()) || !std::isfinite(track.height()) || track.height() <= 8.0 || track.width() < 12.0)
        return g;
    const double length = track.height() - 8.0;
    const double ratio = v / d;
    double thumb = ratio < 1 ? length * ratio : length;
    // A document of 2000, a view of 200 and a track of 408 give a length of 400, a thumb of 40 and
    // a travel of 360. The thumb is at least 28, unless the track has less room.
    thumb = std::min(std::max(thumb, 28.0), length);
    g.travel = std::max(0.0, length - thumb);
    g.thumbRect = QRectF(track.right() - 8.0, track.top() + 4.0 + g.fraction * g.travel, 6.0, thumb);
    g.canScroll = true;
    return g;
}

} // namespace tessarin

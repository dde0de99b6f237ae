/*
 * Carries out scroll requests and reports which rows are in view, both from settle(), when no row
 * waits to be measured; applyUpdate() also tries a pending request. A request counts as done once
 * its token is stored, and until then each settle tries it again.
 */
#include "Tessarin/Chat/Timeline/NativeChatTimeline.h"

namespace tessarin {

namespace {
constexpr double centringFactor = 0.5;
} // namespace

void NativeChatTimeline::performScrollRequest()
{
    if (m_detached || !m_parent.scrollRequest)
        return;
    const TimelineScrollRequest request = *m_parent.scrollRequest;
    if (m_lastRequest == request.token)
        return;
    m_resizeAnchor.reset();
    if (request.destination.kind == TimelineScrollRequest::Destination::Kind::bottom) {
        scrollToOffset(m_rows.total() - m_clipHeight, request.animated);
        // scrollToOffset() clears the flag, so it is set afterwards, and only if an animation
        // really started.
        m_animatingToBottom = isScrollAnimating();
        m_lastRequest = request.token;
        return;
    }
    const int row = rowOf(request.destination.id);
    if (row < 0)
        return; // waits until the row is among the items
    const QRectF rect = rectOfRow(row);
    // A row centred at 1000 in a clip of 600 asks for offset 700; scrollToOffset() clamps this
    // near the ends.
    scrollToOffset(rect.center().y() - m_clipHeight * centringFactor, false);
    tile();
    // Until the row has an accepted height its place rests on estimates, so the request stays open
    // and centres again after the next flush.
    if (m_heights.contains(request.destination.id) && m_dirty.isEmpty())
        m_lastRequest = request.token;
    else
        scheduleFlush();
}

void NativeChatTimeline::reportVisibleRangeAgain()
{
    if (m_detached)
        return;
    m_lastVisibleRange.reset();
    scheduleFlush();
}

void NativeChatTimeline::reportVisibleRange()
{
    if (m_applyingUpdate || m_flushing || m_resizeAnchor || m_detached)
        return;
    const auto [location, length] = rowsInVisibleRect();
    if (location < 0 || length < 1)
        return;
    // The upper end is exclusive: location 4 and length 3 report 4 and 7.
    const int upper = std::min(location + length, int(m_ids.size()));
    if (m_lastVisibleRange && m_lastVisibleRange->first == location && m_lastVisibleRange->second == upper)
        return;
    m_lastVisibleRange = std::pair{location, upper};
    if (m_parent.onVisibleRange)
        m_parent.onVisibleRange(location, upper);
}

} // namespace tessarin

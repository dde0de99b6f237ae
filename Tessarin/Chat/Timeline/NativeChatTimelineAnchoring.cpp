/*
 * Keeps the reader's place while the viewport, the rows or their heights change. An anchor records
 * either the bottom or how far the last visible row's lower edge lies from the viewport's, and
 * restoring it turns that back into an offset. Updates, measuring and resizes capture before the
 * change and restore after syncRange() has set the new range. scrollToOffset() clamps each target
 * and hands it, at once or through an animation, to setOffset(), which tiles and schedules a
 * flush. The resize anchor lives on until settle() or a scroll drops it.
 */
#include "Tessarin/Chat/Timeline/NativeChatTimeline.h"

#include "Tessarin/Chat/Timeline/TimelineRowHost.h"

#include <QScrollBar>
#include <QVariantAnimation>

#include <cmath>

namespace tessarin {

namespace {
constexpr double bottomTolerance = 2.0;
constexpr double scrollDeadBand = 0.25;
constexpr int scrollAnimationMs = 200;
constexpr double heightThreshold = 0.5;
} // namespace

std::optional<NativeChatTimeline::Anchor> NativeChatTimeline::captureAnchor() const
{
    if (m_ids.isEmpty())
        return std::nullopt;
    const double visibleBottom = m_offset + m_clipHeight;
    const double distance = m_rows.total() - visibleBottom;
    // Content shorter than the viewport gives a negative distance and so counts as at the bottom.
    const bool followsTail = m_parent.followsTail && !std::isnan(distance) && distance <= bottomTolerance;
    // While an animation runs to the bottom the offset is still short of it, but the place to keep
    // is the bottom.
    if (followsTail || (m_animatingToBottom && isScrollAnimating()))
        return Anchor{true, std::nullopt, 0};
    const auto [location, length] = rowsInVisibleRect();
    if (location < 0 || length < 1)
        return std::nullopt;
    const int row = std::min(location + length - 1, int(m_ids.size()) - 1);
    // With the row's lower edge at 1030 and the visible bottom at 1000 this stores 30. If rows
    // above grow by 50, a clip of 600 restores to 1080 - 30 - 600 = 450, where the offset was 400.
    return Anchor{false, m_ids[row], m_rows.top(row) + m_rows.height(row) - visibleBottom};
}

void NativeChatTimeline::restoreAnchor(const std::optional<Anchor>& anchor)
{
    if (!anchor)
        return;
    if (anchor->bottom) {
        scrollToBottom();
        return;
    }
    if (!anchor->id)
        return;
    const int row = rowOf(*anchor->id);
    // The anchored row has left the list: the offset stays where syncRange() put it.
    if (row < 0)
        return;
    scrollToOffset(m_rows.top(row) + m_rows.height(row) - anchor->offset - m_clipHeight, false);
}

void NativeChatTimeline::viewportWillResize()
{
    // Further resizes before the next settle keep the first anchor, so the place does not drift
    // from one to the next.
    if (!m_resizeAnchor)
        m_resizeAnchor = captureAnchor();
}

void NativeChatTimeline::viewportDidResize()
{
    if (m_detached)
        return;
    // The range goes first because a QScrollBar clamps its value to the range it has.
    syncRange();
    refreshVisibleRows();
    if (!m_initialPositioned && !m_ids.isEmpty()) {
        scrollToBottom();
        m_initialPositioned = true;
    } else {
        restoreAnchor(m_resizeAnchor);
    }
    tile();
    scheduleFlush();
}

double NativeChatTimeline::rowWidth() const
{
    const double w = std::max(m_clipWidth, 1.0);
    if (std::isnan(m_parent.maximumRowWidth))
        return w;
    return std::min(w, m_parent.maximumRowWidth);
}

void NativeChatTimeline::reportHeight(const QString& id, const TimelineRowHost* host, const RowInputs& inputs,
                                      double height)
{
    if (m_detached || !host || m_hosts.value(id) != host)
        return;
    // A report made for older inputs describes content the row no longer shows.
    const auto current = m_rowInputs.constFind(id);
    if (current == m_rowInputs.cend() || !(*current == inputs))
        return;
    if (!std::isfinite(height) || height <= 0)
        return;
    const double h = std::ceil(height);
    // An unmeasured row compares against 0, and the rounded height is at least 1, so its first
    // report always passes.
    if (std::abs(m_heights.value(id, 0.0) - h) > heightThreshold) {
        // measureRows() takes this height instead of asking the host again.
        m_reportedHeights.insert(id, h);
        markDirty(id);
    }
}

void NativeChatTimeline::userScrolled(bool nearBottom)
{
    if (m_detached)
        return;
    // The user's move wins over a pending resize anchor, which settle() would otherwise restore.
    m_resizeAnchor.reset();
    if (m_parent.onUserScroll)
        m_parent.onUserScroll(nearBottom);
}

void NativeChatTimeline::scrollToOffset(double y, bool animated)
{
    if (m_detached)
        return;
    m_animatingToBottom = false;
    double maxOffset = m_rows.total() - m_clipHeight;
    // Written as a negation so that NaN also ends up as 0.
    if (!(maxOffset > 0))
        maxOffset = 0;
    double target = std::isnan(y) || y < 0 ? 0 : y;
    target = std::min(target, maxOffset);
    if (std::abs(m_offset - target) <= scrollDeadBand)
        return;
    if (!animated) {
        if (m_scrollAnimation)
            m_scrollAnimation->stop();
        setOffset(target);
        return;
    }
    if (!m_scrollAnimation) {
        m_scrollAnimation = new QVariantAnimation(this);
        m_scrollAnimation->setEasingCurve(QEasingCurve::InOutQuad);
        connect(m_scrollAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            if (!m_detached)
                setOffset(value.toDouble());
        });
    }
    m_scrollAnimation->stop();
    m_scrollAnimation->setDuration(scrollAnimationMs);
    m_scrollAnimation->setStartValue(m_offset);
    m_scrollAnimation->setEndValue(target);
    m_scrollAnimation->start();
}

void NativeChatTimeline::scrollToBottom()
{
    // An animation on its way to the bottom goes on to the new bottom instead of jumping there.
    if (m_animatingToBottom && isScrollAnimating()) {
        m_scrollAnimation->setEndValue(std::max(0.0, m_rows.total() - m_clipHeight));
        return;
    }
    scrollToOffset(m_rows.total() - m_clipHeight, false);
}

// Moves the clip and tells the scroll bar without taking its signal for a user's move.
void NativeChatTimeline::setOffset(double y)
{
    m_offset = y;
    m_settingOffset = true;
    // The bar holds whole pixels while m_offset keeps the fraction: 120.4 shows as 120.
    verticalScrollBar()->setValue(int(std::lround(y)));
    m_settingOffset = false;
    tile();
    scheduleFlush();
}

} // namespace tessarin

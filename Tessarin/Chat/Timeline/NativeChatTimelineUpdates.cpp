#include "Tessarin/Chat/Timeline/NativeChatTimeline.h"

#include "Tessarin/Chat/Timeline/MyersDifference.h"
#include "Tessarin/Chat/Timeline/TimelineRowHost.h"

#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace tessarin {

namespace {
constexpr double heightThreshold = 0.5;
constexpr double minimumRowHeight = 1.0;

double estimateOf(const TimelineItem& item)
{
    return std::isnan(item.estimatedHeight) ? minimumRowHeight : std::max(item.estimatedHeight, minimumRowHeight);
}
} // namespace

void NativeChatTimeline::scheduleUpdate(TimelineInputs inputs, SectionEnvironment environment)
{
    if (m_detached)
        return;
    m_pendingUpdate.emplace(std::move(inputs), std::move(environment));
    if (m_updateScheduled)
        return;
    m_updateScheduled = true;
    post([this] {
        m_updateScheduled = false;
        auto pending = std::exchange(m_pendingUpdate, std::nullopt);
        if (pending)
            applyUpdate(std::move(pending->first), std::move(pending->second));
    });
}

void NativeChatTimeline::post(std::function<void()> work)
{
    QPointer<NativeChatTimeline> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, work = std::move(work)] {
            if (self && !self->m_detached)
                work();
        },
        Qt::QueuedConnection);
}

void NativeChatTimeline::applyUpdate(TimelineInputs inputs, SectionEnvironment environment)
{
    m_applyingUpdate = true;
    const std::optional<Anchor> anchor = m_resizeAnchor ? m_resizeAnchor : captureAnchor();
    m_resizeAnchor = anchor;
    m_parent = std::move(inputs);
    m_environment = std::move(environment);

    QList<QString> ids;
    ids.reserve(m_parent.items.size());
    for (const TimelineItem& item : std::as_const(m_parent.items))
        ids.append(item.id);
    if (ids != m_ids) {
        const ListDifference difference = myersDifference(m_ids, ids);
        const bool oldEmpty = m_ids.isEmpty();
        m_ids = std::move(ids);
        m_indices.clear();
        m_indices.reserve(m_ids.size());
        for (int i = 0; i < m_ids.size(); ++i)
            m_indices.insert(m_ids[i], i);
        const QList<QString> hosted = m_hosts.keys();
        for (const QString& id : hosted) {
            if (m_indices.contains(id))
                continue;
            dropHost(id);
            m_heights.remove(id);
            m_measuredInputs.remove(id);
            m_dirty.remove(id);
        }
        // Rows that left the list without ever having a host.
        for (auto it = m_heights.begin(); it != m_heights.end();)
            it = m_indices.contains(it.key()) ? std::next(it) : m_heights.erase(it);
        for (auto it = m_measuredInputs.begin(); it != m_measuredInputs.end();)
            it = m_indices.contains(it.key()) ? std::next(it) : m_measuredInputs.erase(it);
        for (auto it = m_shown.begin(); it != m_shown.end();)
            it = m_indices.contains(it.key()) ? std::next(it) : m_shown.erase(it);
        if (oldEmpty || m_ids.isEmpty()) {
            ++m_counters.fullReloads;
        } else if (!difference.removals.isEmpty() || !difference.insertions.isEmpty()) {
            ++m_counters.incrementalUpdates;
        }
        rebuildHeights();
    } else {
        // Unmeasured rows follow their estimate when it changes.
        for (int i = 0; i < m_ids.size(); ++i) {
            const double estimate = estimateOf(m_parent.items[i]);
            if (estimate != m_estimates[size_t(i)]) {
                m_estimates[size_t(i)] = estimate;
                if (!m_heights.contains(m_ids[i]))
                    m_rows.set(i, estimate);
            }
        }
    }
    syncRange();
    refreshVisibleRows();
    if (!m_initialPositioned && !m_ids.isEmpty() && m_clipHeight > 0) {
        scrollToBottom();
        m_initialPositioned = true;
    } else {
        restoreAnchor(anchor);
    }
    tile();
    performScrollRequest();
    scheduleFlush();
    m_applyingUpdate = false;
}

void NativeChatTimeline::rebuildHeights()
{
    std::vector<double> heights;
    heights.reserve(size_t(m_ids.size()));
    m_estimates.clear();
    m_estimates.reserve(size_t(m_ids.size()));
    for (int i = 0; i < m_ids.size(); ++i) {
        m_estimates.push_back(estimateOf(m_parent.items[i]));
        const auto it = m_heights.constFind(m_ids[i]);
        heights.push_back(it != m_heights.cend() ? *it : m_estimates.back());
    }
    m_rows.assign(std::move(heights));
}

void NativeChatTimeline::setRowHeight(const QString& id, std::optional<double> height)
{
    if (height)
        m_heights.insert(id, *height);
    else
        m_heights.remove(id);
    const auto it = m_indices.constFind(id);
    if (it != m_indices.cend())
        m_rows.set(*it, height ? *height : m_estimates[size_t(*it)]);
}

// The scroll bar spans the content; the position is clamped when the content shrinks.
void NativeChatTimeline::syncRange()
{
    const double maxOffset = std::max(0.0, m_rows.total() - m_clipHeight);
    m_settingOffset = true;
    QScrollBar* bar = verticalScrollBar();
    bar->setPageStep(std::max(1, int(m_clipHeight)));
    bar->setRange(0, int(std::ceil(maxOffset)));
    if (m_offset > maxOffset)
        m_offset = maxOffset;
    bar->setValue(int(std::lround(m_offset)));
    m_settingOffset = false;
}

void NativeChatTimeline::refreshVisibleRows()
{
    const auto [location, length] = rowsInVisibleRect();
    if (location < 0 || length < 1)
        return;
    const int upper = std::min(location + length, int(m_parent.items.size()));
    for (int row = location; row < upper; ++row) {
        if (m_shown.contains(m_ids[row]))
            bindRow(row);
    }
}

void NativeChatTimeline::markDirty(const QString& id)
{
    if (m_detached)
        return;
    m_dirty.insert(id);
    if (!m_flushing)
        scheduleFlush();
}

void NativeChatTimeline::scheduleFlush()
{
    if (m_flushScheduled || m_detached)
        return;
    m_flushScheduled = true;
    post([this] {
        m_flushScheduled = false;
        measureRows();
    });
}

void NativeChatTimeline::measureRows()
{
    if (m_flushing || m_applyingUpdate) {
        scheduleFlush();
        return;
    }
    if (m_dirty.isEmpty()) {
        settle();
        return;
    }
    m_flushing = true;
    const std::optional<Anchor> anchor = m_resizeAnchor ? m_resizeAnchor : captureAnchor();
    const QSet<QString> batch = std::exchange(m_dirty, {});
    bool changed = false;
    for (const QString& id : batch) {
        const auto index = m_indices.constFind(id);
        TimelineRowHost* host = m_hosts.value(id);
        if (index == m_indices.cend() || !host || m_shown.value(id) != host) {
            m_reportedHeights.remove(id);
            if (m_heights.contains(id)) {
                setRowHeight(id, std::nullopt);
                changed = true;
            }
            continue;
        }
        ++m_counters.measuredRows;
        const auto reported = m_reportedHeights.constFind(id);
        double h;
        if (reported != m_reportedHeights.cend()) {
            h = *reported;
            m_reportedHeights.erase(reported);
        } else {
            h = std::ceil(host->fittingHeight(host->width() > 0 ? host->width() : rowWidth()));
        }
        if (std::isnan(h))
            h = minimumRowHeight;
        h = std::max(h, minimumRowHeight);
        if (std::isinf(h))
            continue;
        if (std::abs(m_heights.value(id, 0.0) - h) > heightThreshold) {
            setRowHeight(id, h);
            changed = true;
        }
    }
    if (changed) {
        syncRange();
        tile();
        restoreAnchor(anchor);
    }
    m_flushing = false;
    if (!m_dirty.isEmpty())
        scheduleFlush();
    else
        settle();
}

void NativeChatTimeline::settle()
{
    restoreAnchor(m_resizeAnchor);
    m_resizeAnchor.reset();
    performScrollRequest();
    reportVisibleRange();
    pruneHosts();
}

void NativeChatTimeline::pruneHosts()
{
    if (m_hosts.size() <= hostLimit)
        return;
    const auto [location, length] = rowsInVisibleRect();
    if (location < 0)
        return;
    const int upper = std::min(location + length, int(m_ids.size()));
    QSet<QString> visible;
    for (int row = location; row < upper; ++row)
        visible.insert(m_ids[row]);
    QList<QString> candidates;
    for (auto it = m_hosts.cbegin(); it != m_hosts.cend(); ++it) {
        if (!visible.contains(it.key()))
            candidates.append(it.key());
    }
    std::sort(candidates.begin(), candidates.end(), [this](const QString& a, const QString& b) {
        return m_lastAccess.value(a, 0) < m_lastAccess.value(b, 0);
    });
    const qsizetype keep = std::max<qsizetype>(visible.size(), hostLimit);
    const qsizetype evict = std::min<qsizetype>(std::max<qsizetype>(m_hosts.size() - keep, 0), candidates.size());
    for (qsizetype i = 0; i < evict; ++i)
        dropHost(candidates[i]);
}

void NativeChatTimeline::dropHost(const QString& id)
{
    TimelineRowHost* host = m_hosts.take(id);
    if (!host)
        return;
    host->intrinsicChanged = nullptr;
    host->heightChanged = nullptr;
    if (m_shown.value(id) == host)
        m_shown.remove(id);
    host->hide();
    host->deleteLater();
    m_rowInputs.remove(id);
    m_reportedHeights.remove(id);
    m_lastAccess.remove(id);
}

} // namespace tessarin

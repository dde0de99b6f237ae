#include "Tessarin/Chat/Timeline/NativeChatTimeline.h"

#include "Tessarin/Chat/Timeline/MyersDifference.h"
#include "Tessarin/Chat/Timeline/TimelineRowHost.h"

#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace tessarin {

namespace {
constexpr double heightChangeThreshold = 0.5;
constexpr double minimumRowHeight = 1.0;

double estimateOf(const TimelineItem& item)
{
    return std::isnan(item.estimatedHeight) ? minimumRowHeight : std::max(item.estimatedHeight, minimumRowHeight);
}

// `second` joined to the items that `first` gives out of `count` items, as one join of those
// items; none when `second` drops more than the rows between the two joins' new ones.
std::optional<TimelineItemJoin> composedJoin(const TimelineItemJoin& first, const TimelineItemJoin& second, qsizetype count)
{
    const qsizetype kept = count - std::clamp<qsizetype>(first.droppedFront, 0, count);
    if (second.droppedFront > first.older.size() + kept)
        return std::nullopt;
    TimelineItemJoin joined;
    joined.older = second.older;
    if (second.droppedFront <= first.older.size()) {
        joined.older.append(first.older.mid(second.droppedFront));
        joined.droppedFront = first.droppedFront;
    } else {
        joined.droppedFront = int(count - kept) + second.droppedFront - int(first.older.size());
    }
    joined.newer = first.newer;
    joined.newer.append(second.newer);
    return joined;
}
} // namespace

void NativeChatTimeline::scheduleUpdate(TimelineInputs inputs, SectionEnvironment environment)
{
    if (m_detached)
        return;
    // A join is relative to the update before it, which may still be pending: the two become one.
    if (inputs.join && m_pendingUpdate) {
        TimelineInputs& pending = m_pendingUpdate->first;
        std::optional<TimelineItemJoin> joined;
        if (pending.join)
            joined = composedJoin(*pending.join, *inputs.join, m_items.size());
        if (joined) {
            inputs.join = std::move(joined);
        } else {
            TimelineItemList items;
            if (pending.join) {
                items = m_items;
                items.join(*pending.join);
            } else {
                items.assign(std::move(pending.items));
            }
            items.join(*inputs.join);
            inputs.items = items.toList();
            inputs.join.reset();
        }
    }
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
    // New items may sit elsewhere, or be other rows, at the same heights.
    m_placement.reset();
    const std::optional<Anchor> anchor = m_resizeAnchor ? m_resizeAnchor : captureAnchor();
    m_resizeAnchor = anchor;
    const std::optional<TimelineItemJoin> join = std::exchange(inputs.join, std::nullopt);
    QList<TimelineItem> items = std::exchange(inputs.items, {});
    m_parent = std::move(inputs);
    m_environment = std::move(environment);

    const int oldCount = int(m_ids.size());
    const int dropped = join ? std::clamp(join->droppedFront, 0, oldCount) : 0;
    bool joined = false;
    if (join) {
        m_items.join(*join);
        joined = applyJoin(*join, dropped);
    } else {
        m_items.assign(std::move(items));
    }
    if (joined) {
        if (dropped > 0 || !join->older.isEmpty() || !join->newer.isEmpty()) {
            if (oldCount == 0 || m_ids.isEmpty())
                ++m_counters.fullReloads;
            else
                ++m_counters.incrementalUpdates;
        }
    } else {
        applyItems();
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

// Any new list: its edit script against the current one.
void NativeChatTimeline::applyItems()
{
    QList<QString> ids;
    ids.reserve(m_items.size());
    m_items.forEach([&](const TimelineItem& item) { ids.append(item.id); });
    // The edit script also tells whether anything changed: its scan of the common ends is the
    // comparison of the two lists.
    const ListDifference difference = myersDifference(m_ids, ids);
    if (!difference.removals.isEmpty() || !difference.insertions.isEmpty()) {
        const bool oldEmpty = m_ids.isEmpty();
        applyDifference(difference, std::move(ids));
        if (oldEmpty || m_ids.isEmpty())
            ++m_counters.fullReloads;
        else
            ++m_counters.incrementalUpdates;
        return;
    }
    // Unmeasured rows follow their estimate when it changes.
    int row = 0;
    m_items.forEach([&](const TimelineItem& item) {
        const double estimate = estimateOf(item);
        if (estimate != m_estimates[size_t(row)]) {
            m_estimates[size_t(row)] = estimate;
            if (!m_hasHeight[size_t(row)])
                m_rows.set(row, estimate);
        }
        ++row;
    });
}

// A join row by row: the rows between its new ones only move, through the index shift.
bool NativeChatTimeline::applyJoin(const TimelineItemJoin& join, int dropped)
{
    const int older = int(join.older.size()), newer = int(join.newer.size());
    const int kept = int(m_ids.size()) - dropped;
    // Every new id must be new: one that stays, comes back or comes twice is a move, which only
    // the edit script handles.
    QSet<QString> fresh;
    fresh.reserve(older + newer);
    for (const QList<TimelineItem>* rows : {&join.older, &join.newer}) {
        for (const TimelineItem& item : *rows) {
            if (m_indices.contains(item.id) || fresh.contains(item.id))
                return false;
            fresh.insert(item.id);
        }
    }
    if (older == 0 && newer == 0 && dropped == 0)
        return true;

    for (int row = 0; row < dropped; ++row) {
        const QString id = m_ids[row];
        m_indices.remove(id);
        forgetRow(id);
    }
    m_ids.remove(0, dropped);
    m_estimates.erase(m_estimates.begin(), m_estimates.begin() + dropped);
    m_hasHeight.erase(m_hasHeight.begin(), m_hasHeight.begin() + dropped);
    m_rows.removeFront(dropped);
    m_indexShift = m_indices.isEmpty() ? 0 : m_indexShift + older - dropped;

    // A new row's height is the one accepted for its id, else its estimate.
    struct NewRow {
        double estimate;
        bool hasHeight;
        double height;
    };
    auto rowsOf = [this](const QList<TimelineItem>& items, int firstRow) {
        std::vector<NewRow> rows;
        rows.reserve(size_t(items.size()));
        for (int i = 0; i < items.size(); ++i) {
            const TimelineItem& item = items.at(i);
            const double estimate = estimateOf(item);
            const double* accepted = m_heights.find(item.id);
            const bool hasHeight = accepted != nullptr;
            rows.push_back({estimate, hasHeight, hasHeight ? *accepted : estimate});
            m_indices.insert(item.id, firstRow + i - m_indexShift);
        }
        return rows;
    };
    auto heightsOf = [](const std::vector<NewRow>& rows) {
        std::vector<double> heights;
        heights.reserve(rows.size());
        for (const NewRow& row : rows)
            heights.push_back(row.height);
        return heights;
    };
    const std::vector<NewRow> front = rowsOf(join.older, 0);
    for (int i = older - 1; i >= 0; --i) {
        m_ids.prepend(join.older.at(i).id);
        m_estimates.push_front(front[size_t(i)].estimate);
        m_hasHeight.push_front(front[size_t(i)].hasHeight);
    }
    m_rows.prepend(heightsOf(front));
    const std::vector<NewRow> back = rowsOf(join.newer, older + kept);
    for (int i = 0; i < newer; ++i) {
        m_ids.append(join.newer.at(i).id);
        m_estimates.push_back(back[size_t(i)].estimate);
        m_hasHeight.push_back(back[size_t(i)].hasHeight);
    }
    m_rows.append(heightsOf(back));
    return true;
}

void NativeChatTimeline::forgetRow(const QString& id)
{
    dropHost(id);
    m_heights.remove(id);
    m_measuredInputs.remove(id);
    m_dirty.remove(id);
    m_shown.remove(id);
}

// Carries the per-row state over an edit script without touching the rows that stayed: they
// keep their state and only move, so an update costs O(n) moves and O(edits) hash operations
// (a page in front of 100,000 rows must not rehash 100,000 ids).
void NativeChatTimeline::applyDifference(const ListDifference& difference, QList<QString> ids)
{
    const QList<QString> oldIds = std::exchange(m_ids, std::move(ids));
    const int oldCount = int(oldIds.size()), newCount = int(m_ids.size());

    // Where each old row went; -1 for a removed one.
    std::vector<int> newIndexOfOld(size_t(oldCount), -1);
    {
        auto removal = difference.removals.cbegin();
        auto insertion = difference.insertions.cbegin();
        int oldIndex = 0;
        for (int newIndex = 0; newIndex < newCount; ++newIndex) {
            if (insertion != difference.insertions.cend() && *insertion == newIndex) {
                ++insertion;
                continue;
            }
            while (removal != difference.removals.cend() && *removal == oldIndex) {
                ++removal;
                ++oldIndex;
            }
            newIndexOfOld[size_t(oldIndex++)] = newIndex;
        }
    }

    // When every kept row moved by the same amount only the shift changes; otherwise every
    // stored row is rewritten.
    std::optional<int> commonMove;
    bool sameMove = true;
    for (int i = 0; i < oldCount && sameMove; ++i) {
        const int j = newIndexOfOld[size_t(i)];
        if (j < 0)
            continue;
        if (!commonMove)
            commonMove = j - i;
        sameMove = *commonMove == j - i;
    }
    for (const int removed : difference.removals)
        m_indices.remove(oldIds[removed]);
    if (sameMove) {
        m_indexShift = m_indices.isEmpty() ? 0 : m_indexShift + commonMove.value_or(0);
    } else {
        m_indices.changeEach([&](int& row) { row = newIndexOfOld[size_t(row + m_indexShift)]; });
        m_indexShift = 0;
    }
    for (const int inserted : difference.insertions)
        m_indices.insert(m_ids[inserted], inserted - m_indexShift);

    // State of rows that left the list (a moved row is removed and inserted, and keeps its own).
    for (const int removed : difference.removals) {
        const QString& id = oldIds[removed];
        if (!m_indices.contains(id))
            forgetRow(id);
    }

    std::vector<double> heights(static_cast<size_t>(newCount), 0.0);
    std::vector<char> hasHeight(size_t(newCount), 0);
    m_estimates.clear();
    m_items.forEach([&](const TimelineItem& item) { m_estimates.push_back(estimateOf(item)); });
    for (int i = 0; i < oldCount; ++i) {
        const int j = newIndexOfOld[size_t(i)];
        if (j < 0)
            continue;
        hasHeight[size_t(j)] = m_hasHeight[size_t(i)];
        heights[size_t(j)] = m_hasHeight[size_t(i)] ? m_rows.height(i) : m_estimates[size_t(j)];
    }
    for (const int j : difference.insertions) {
        const double* accepted = m_heights.find(m_ids[j]);
        hasHeight[size_t(j)] = accepted != nullptr;
        heights[size_t(j)] = hasHeight[size_t(j)] ? *accepted : m_estimates[size_t(j)];
    }
    m_hasHeight.assign(hasHeight.begin(), hasHeight.end());
    m_rows.assign(std::move(heights));
}

void NativeChatTimeline::setRowHeight(const QString& id, std::optional<double> height)
{
    if (height)
        m_heights.insert(id, *height);
    else
        m_heights.remove(id);
    if (const int row = rowOf(id); row >= 0) {
        m_hasHeight[size_t(row)] = height.has_value();
        m_rows.set(row, height ? *height : m_estimates[size_t(row)]);
    }
}

int NativeChatTimeline::rowOf(const QString& id) const
{
    const int* row = m_indices.find(id);
    return row ? *row + m_indexShift : -1;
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
    const int upper = std::min(location + length, int(m_items.size()));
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
        TimelineRowHost* host = m_hosts.value(id);
        if (!m_indices.contains(id) || !host || m_shown.value(id) != host) {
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
        if (std::abs(m_heights.value(id, 0.0) - h) > heightChangeThreshold) {
            setRowHeight(id, h);
            changed = true;
        }
    }
    if (changed) {
        syncRange();
        // The reader's place first: rows placed at the old offset and moved back would each be
        // painted again.
        restoreAnchor(anchor);
        tile();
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
    // Each host's last use is looked up once: the sort would look both up at every comparison,
    // and this runs at every settle once the hosts are over the limit.
    std::vector<std::pair<qint64, QString>> candidates;
    candidates.reserve(size_t(m_hosts.size()));
    for (auto it = m_hosts.cbegin(); it != m_hosts.cend(); ++it) {
        if (!visible.contains(it.key()))
            candidates.emplace_back(m_lastAccess.value(it.key(), 0), it.key());
    }
    const qsizetype keep = std::max<qsizetype>(visible.size(), hostLimit);
    const size_t evict = size_t(std::min<qsizetype>(std::max<qsizetype>(m_hosts.size() - keep, 0), qsizetype(candidates.size())));
    if (evict == 0)
        return;
    // Only the least recently used are dropped, oldest first.
    std::partial_sort(candidates.begin(), candidates.begin() + qsizetype(evict), candidates.end(),
                      [](const auto& a, const auto& b) { return a.first < b.first; });
    for (size_t i = 0; i < evict; ++i)
        dropHost(candidates[i].second);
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
    // Deleting a child of the viewport repaints the viewport, and building and destroying a row's
    // widgets is most of what a new row costs: the host waits for the next row, with its content
    // when a row of the same kind can take that over.
    if (m_spareHosts.size() < spareHostLimit) {
        SpareHost spare{host, host->contentKind(), host->contentShape(), {}, {}};
        if (const auto built = m_rowInputs.constFind(id); spare.contentKind != 0 && built != m_rowInputs.cend()) {
            spare.contentRevision = built->contentRevision;
            spare.environment = built->environment;
        } else {
            spare.contentKind = 0;
            host->setContent(nullptr, true);
        }
        m_spareHosts.push_back(std::move(spare));
    } else {
        host->deleteLater();
    }
    m_rowInputs.remove(id);
    m_reportedHeights.remove(id);
    m_lastAccess.remove(id);
}

bool NativeChatTimeline::reusableSpare(const SpareHost& spare, int kind) const
{
    return kind != 0 && spare.contentKind == kind && spare.contentRevision == m_parent.contentRevision &&
           spare.environment == m_environment;
}

// Hosts out of view go only at a settle, a few at a time, so the spares are few and often of
// other kinds: a row then built its widgets anew while a spare of another kind lost its own.
// At the limit one host goes at the next settle anyway; it goes now, and is one this row can
// take over.
void NativeChatTimeline::spareHostOfKind(int kind)
{
    if (kind == 0 || m_hosts.size() < hostLimit || m_spareHosts.size() >= spareHostLimit)
        return;
    if (std::any_of(m_spareHosts.cbegin(), m_spareHosts.cend(),
                    [&](const SpareHost& spare) { return reusableSpare(spare, kind); }))
        return;
    const auto [location, length] = rowsInVisibleRect();
    const QString* oldest = nullptr;
    qint64 oldestUse = 0;
    for (auto it = m_hosts.cbegin(); it != m_hosts.cend(); ++it) {
        if (it.value()->contentKind() != kind || m_shown.contains(it.key()))
            continue;
        // Only a host older than the oldest found so far is looked up further: its row's place
        // is a lookup in the index of every row, which at 100,000 rows misses the cache.
        const qint64 use = m_lastAccess.value(it.key(), 0);
        if (oldest && use >= oldestUse)
            continue;
        const int row = rowOf(it.key());
        if (location >= 0 && row >= location && row < location + length)
            continue;
        const auto built = m_rowInputs.constFind(it.key());
        if (built == m_rowInputs.cend() || built->contentRevision != m_parent.contentRevision ||
            !(built->environment == m_environment))
            continue;
        oldest = &it.key();
        oldestUse = use;
    }
    if (oldest)
        dropHost(QString(*oldest));
}

TimelineRowHost* NativeChatTimeline::takeSpareHost(int kind, int shape)
{
    if (m_spareHosts.empty())
        return nullptr;
    auto reusable = [&](const SpareHost& spare) { return reusableSpare(spare, kind); };
    auto found = std::find_if(m_spareHosts.rbegin(), m_spareHosts.rend(),
                              [&](const SpareHost& spare) { return reusable(spare) && spare.contentShape == shape; });
    // Failing one of the row's shape, one of its kind, the host that holds no content, else the
    // most recent one.
    if (found == m_spareHosts.rend())
        found = std::find_if(m_spareHosts.rbegin(), m_spareHosts.rend(), reusable);
    if (found == m_spareHosts.rend())
        found = std::find_if(m_spareHosts.rbegin(), m_spareHosts.rend(),
                             [](const SpareHost& spare) { return spare.contentKind == 0; });
    if (found == m_spareHosts.rend())
        found = m_spareHosts.rbegin();
    const bool keepsContent = reusable(*found);
    TimelineRowHost* host = found->host;
    m_spareHosts.erase(std::next(found).base());
    if (!keepsContent)
        host->setContent(nullptr, true);
    return host;
}

} // namespace tessarin

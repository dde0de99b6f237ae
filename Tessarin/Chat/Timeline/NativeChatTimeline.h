#pragma once

#include "Tessarin/Chat/Timeline/RowHeightIndex.h"
#include "Tessarin/Chat/Timeline/RowIdHash.h"
#include "Tessarin/Chat/Timeline/SectionEnvironment.h"
#include "Tessarin/Chat/Timeline/TimelineItemList.h"
#include "Tessarin/Chat/Timeline/TimelineInputs.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QPointer>
#include <QSet>

#include <deque>
#include <memory>
#include <optional>
#include <vector>

class QVariantAnimation;

namespace tessarin {

class HoverScrollThumb;
class TimelineRowHost;
struct ListDifference;

// The conversation's message list: hosted row widgets over a height cache, changes applied as
// batched removals and insertions, the reader's place kept across updates and resizes, the tail
// followed, scroll requests performed once and the visible rows reported.
//
// Every update is stored and applied later in one posted apply pass; heights are measured in a
// later posted measuring pass; a measuring pass with nothing left to measure settles: it
// releases the held anchor, performs a pending scroll request, reports the visible range and
// prunes row hosts.
class NativeChatTimeline : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr int hostLimit = 64;
    // Evicted hosts kept for rows bound later, with their content when a row of the same kind
    // can take it over.
    static constexpr size_t spareHostLimit = 24;
    static constexpr double unknownRowHeight = 56.0;

    // What a host's content was last built from (render key) and measured with (measure key):
    // two distinct types of one shape.
    template <typename Purpose>
    struct RowKey {
        QVariant revision;
        QVariant contentRevision;
        double width = 0;
        SectionEnvironment environment;
        bool operator==(const RowKey&) const = default;
    };
    using RowInputs = RowKey<struct Render>;
    using LayoutInputs = RowKey<struct Measure>;
    // The reader's place: the end of the content, or the last visible row's bottom edge
    // relative to the visible bottom (positive: hidden below it).
    struct Anchor {
        bool bottom = false;
        std::optional<QString> id;
        double offset = 0;
        bool operator==(const Anchor&) const = default;
    };
    struct Counters {
        qint64 measuredRows = 0;
        qint64 fullReloads = 0;
        qint64 incrementalUpdates = 0;
        qint64 createdHosts = 0;
        qint64 reusedContents = 0;
        qint64 rootUpdates = 0;
    };

    explicit NativeChatTimeline(QWidget* parent = nullptr);
    ~NativeChatTimeline() override;

    // Records the newest inputs; they are applied in one posted pass.
    void scheduleUpdate(TimelineInputs inputs, SectionEnvironment environment);
    void scheduleUpdate(TimelineInputs inputs) { scheduleUpdate(std::move(inputs), SectionEnvironment::of(this)); }
    // Ends all work: posted passes, reports and callbacks do nothing afterwards.
    void detach();

    // Read-outs for the embedding view, diagnostics and tests.
    const TimelineItem& item(int row) const { return m_items[row]; }
    const Counters& counters() const { return m_counters; }
    int rowCount() const { return int(m_ids.size()); }
    double contentHeight() const { return m_rows.total(); }
    double scrollOffset() const { return m_offset; }
    double visibleHeight() const { return m_clipHeight; }
    QRectF rectOfRow(int row) const;
    double heightOfRow(int row) const;
    std::optional<double> acceptedHeight(const QString& id) const;
    int liveHosts() const { return int(m_hosts.size()); }
    TimelineRowHost* hostFor(const QString& id) const { return m_hosts.value(id); }
    std::optional<std::pair<int, int>> lastVisibleRange() const { return m_lastVisibleRange; }
    std::optional<Anchor> heldAnchor() const { return m_resizeAnchor; }
    bool isSettled() const;
    bool isScrollAnimating() const;
    HoverScrollThumb* hoverThumb() const;

    // A tint across the whole width behind one row (a located message), under the rows, which are
    // only as wide as the row width; none clears it.
    void setRowBand(const std::optional<QString>& id);
    // Where the band is drawn in the viewport; none while its row is not laid out.
    std::optional<QRect> rowBandRect() const;

    // Scrolling primitives (clamped; moves of at most 0.25 pt are skipped).
    void scrollToOffset(double y, bool animated);
    void scrollToBottom();
    // A height a row reports about itself, for the row `id` rendered from `inputs`.
    void reportHeight(const QString& id, const TimelineRowHost* host, const RowInputs& inputs, double height);
    void markDirty(const QString& id);
    // Reports the visible range at the next settle even when it has not changed: for a caller
    // that could not act on the last report.
    void reportVisibleRangeAgain();

protected:
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // Binding and the host.
    void bindRow(int row);
    RowInputs rowInputsFor(const TimelineItem& item) const;
    LayoutInputs layoutInputsFor(const TimelineItem& item) const;
    void layoutHost(TimelineRowHost* host, int row);
    void tile();
    // Moves the rows and their pixels by the change of the offset since they were last placed,
    // when nothing else moved them.
    void scrollPlacedRows();
    std::pair<int, int> rowsInVisibleRect() const;

    // Anchoring and resizing.
    std::optional<Anchor> captureAnchor() const;
    void restoreAnchor(const std::optional<Anchor>& anchor);
    double rowWidth() const;
    void viewportWillResize();
    void viewportDidResize();
    void userScrolled(bool nearBottom);

    // The update cycle.
    void applyUpdate(TimelineInputs inputs, SectionEnvironment environment);
    void applyDifference(const ListDifference& difference, QList<QString> ids);
    // The rows of a join whose items were already joined into m_items; false (and
    // nothing changed) when the join cannot be applied row by row.
    bool applyJoin(const TimelineItemJoin& join, int dropped);
    void applyItems();
    void forgetRow(const QString& id);
    void setRowHeight(const QString& id, std::optional<double> height);
    // The row of `id`, or -1.
    int rowOf(const QString& id) const;
    void syncRange();
    void refreshVisibleRows();
    void scheduleFlush();
    void measureRows();
    void settle();
    void pruneHosts();
    void dropHost(const QString& id);
    // A spare host for a row of `kind`, holding content the row can take over when there is one
    // (of the row's `shape` first); null when none is spare.
    TimelineRowHost* takeSpareHost(int kind, int shape);
    // At the host limit, when no spare holds content a row of `kind` can take over: lets the
    // least recently used host of that kind out of view go now, as a spare.
    void spareHostOfKind(int kind);
    // Runs `work` in a later turn of the main loop unless the timeline is gone or detached.
    void post(std::function<void()> work);

    // Scroll requests and the visible range.
    void performScrollRequest();
    void reportVisibleRange();
    void setOffset(double y);

    TimelineInputs m_parent; // its items are moved into m_items
    TimelineItemList m_items;
    SectionEnvironment m_environment;
    QList<QString> m_ids;
    std::optional<QString> m_bandID;
    // Row of an id less m_indexShift: an update that moves every kept row by the same amount
    // (pages at the ends) changes the shift instead of every entry.
    RowIdHash<int> m_indices;
    int m_indexShift = 0;
    RowHeightIndex m_rows;
    std::deque<double> m_estimates;
    std::deque<char> m_hasHeight; // per row: an accepted (measured or reported) height is in m_heights
    QHash<QString, TimelineRowHost*> m_hosts;
    // An evicted host and what its content was built as (no content kind: it holds none).
    struct SpareHost {
        TimelineRowHost* host = nullptr;
        int contentKind = 0;
        int contentShape = 0;
        QVariant contentRevision;
        SectionEnvironment environment;
    };
    std::vector<SpareHost> m_spareHosts;
    bool reusableSpare(const SpareHost& spare, int kind) const;
    QHash<QString, TimelineRowHost*> m_shown; // visible rows and the host each shows
    RowIdHash<double> m_heights; // accepted heights, of every row measured
    QHash<QString, double> m_reportedHeights;
    QHash<QString, RowInputs> m_rowInputs;
    // What each row measured was measured with: its measure key, and the inputs every row shares
    // (content revision, width, environment) held once for all the rows measured under them
    // rather than once a row.
    struct MeasuredInputs {
        QVariant revision;
        std::shared_ptr<const LayoutInputs> shared; // its revision left empty
    };
    static bool measuredWith(const MeasuredInputs& measured, const LayoutInputs& layout);
    MeasuredInputs measuredInputsFor(const LayoutInputs& layout);
    RowIdHash<MeasuredInputs> m_measuredInputs;
    std::shared_ptr<const LayoutInputs> m_sharedMeasureInputs; // the last made
    std::optional<std::pair<TimelineInputs, SectionEnvironment>> m_pendingUpdate;
    bool m_updateScheduled = false;
    bool m_applyingUpdate = false;
    qint64 m_accessCounter = 0;
    QHash<QString, qint64> m_lastAccess;
    std::optional<std::pair<int, int>> m_lastVisibleRange;
    QSet<QString> m_dirty;
    bool m_flushing = false;
    bool m_flushScheduled = false;
    bool m_detached = false;
    std::optional<QUuid> m_lastRequest;
    bool m_initialPositioned = false;
    std::optional<Anchor> m_resizeAnchor;
    QPointer<HoverScrollThumb> m_hover;
    Counters m_counters;

    double m_offset = 0;      // the clip's top in content coordinates
    // What the rows were last placed for: the rounded offset, the heights and the clip.
    struct Placement {
        long offset = 0;
        unsigned long long rows = 0;
        double width = 0;
        double height = 0;
    };
    std::optional<Placement> m_placement;
    double m_clipHeight = 0;  // the clip size the rows were last laid out for
    double m_clipWidth = 0;
    bool m_settingOffset = false;
    QVariantAnimation* m_scrollAnimation = nullptr;
    // The running animation goes to the bottom: rows measured meanwhile move its end.
    bool m_animatingToBottom = false;
};

} // namespace tessarin

#include "TimelineFixture.h"

#include <QResizeEvent>
#include <QSet>

#include <functional>

namespace tessarin::test {
namespace {

using TimelineUpdateTest = TimelineFixture;

TEST_F(TimelineUpdateTest, UpdatesAreCoalescedAndAppliedAsReloadsOrIncrementalChanges)
{
    show();
    setRows(0, 2);
    update();
    setRows(0, 4); // a second update in the same turn replaces the first
    update();
    EXPECT_EQ(timeline->rowCount(), 0) << "nothing is applied synchronously";
    settle();
    EXPECT_EQ(timeline->rowCount(), 5);
    EXPECT_EQ(timeline->counters().fullReloads, 1);
    EXPECT_EQ(timeline->counters().incrementalUpdates, 0);

    setRows(0, 6); // append
    update();
    settle();
    setRows(0, 6);
    order.prepend(QStringLiteral("old"));
    update();
    settle();
    order.swapItemsAt(1, 2); // a swap is removals and insertions
    update();
    settle();
    EXPECT_EQ(timeline->counters().incrementalUpdates, 3);
    setRows(100, 103); // every id replaced, still incremental
    update();
    settle();
    EXPECT_EQ(timeline->counters().incrementalUpdates, 4);
    EXPECT_EQ(timeline->counters().fullReloads, 1);

    order.clear();
    update();
    settle();
    EXPECT_EQ(timeline->rowCount(), 0);
    EXPECT_EQ(timeline->counters().fullReloads, 2);
    setRows(0, 1);
    update();
    settle();
    EXPECT_EQ(timeline->counters().fullReloads, 3);
    EXPECT_EQ(timeline->liveHosts(), 2) << "hosts of rows that left the list are gone";
}

TEST_F(TimelineUpdateTest, RowsAreRebuiltAndMeasuredOnlyWhenTheirKeysChange)
{
    show();
    setRows(0, 3);
    update();
    settle();
    const auto rootUpdates = timeline->counters().rootUpdates;
    const auto measured = timeline->counters().measuredRows;
    EXPECT_EQ(rootUpdates, 4);

    update(); // same keys: nothing rebuilt, nothing measured
    settle();
    EXPECT_EQ(timeline->counters().rootUpdates, rootUpdates);
    EXPECT_EQ(timeline->counters().measuredRows, measured);

    // A new render key with an unchanged measure key: rebuilt, not measured, height kept.
    TimelineInputs in = inputs();
    in.items[1].revision = 99;
    in.items[1].layoutRevision = 0;
    for (int i : {0, 2, 3})
        in.items[i].layoutRevision = 0;
    timeline->scheduleUpdate(in);
    settle();
    EXPECT_EQ(timeline->counters().rootUpdates, rootUpdates + 1);
    EXPECT_EQ(timeline->counters().measuredRows, measured);
    EXPECT_EQ(timeline->acceptedHeight(idOf(1)), 40.0);

    // A new render key without a separate measure key: rebuilt and measured.
    revisions[idOf(2)] = 5;
    rowHeights[idOf(2)] = 70;
    update();
    settle();
    EXPECT_EQ(timeline->acceptedHeight(idOf(2)), 70.0);

    // The content revision re-renders and re-measures every row.
    const auto before = timeline->counters().rootUpdates;
    contentRevision = 1;
    update();
    settle();
    EXPECT_EQ(timeline->counters().rootUpdates, before + 4);
}

TEST_F(TimelineUpdateTest, RowHeightsFollowEstimatesCacheAndMeasurement)
{
    show();
    setRows(0, 20);
    rowHeights[idOf(20)] = 0; // a row that asks for nothing is still one point tall
    order.prepend(QStringLiteral("far"));
    struct Case {
        double estimate;
        double height;
    };
    for (const Case& c : {Case{0, 1}, Case{-5, 1}, Case{qQNaN(), 1}, Case{30, 30}}) {
        estimates[QStringLiteral("far")] = c.estimate;
        update();
        settle();
        EXPECT_EQ(timeline->heightOfRow(0), c.height) << c.estimate;
    }
    EXPECT_FALSE(timeline->acceptedHeight(QStringLiteral("far"))) << "never shown, never measured";
    EXPECT_EQ(timeline->acceptedHeight(idOf(20)), 1.0);
    EXPECT_EQ(timeline->heightOfRow(99), NativeChatTimeline::unknownRowHeight);

    // A row that grows by itself is measured again; its cached height wins over the estimate.
    auto* row = dynamic_cast<FixedRow*>(timeline->hostFor(idOf(20))->content());
    ASSERT_NE(row, nullptr);
    row->setRowHeight(38);
    settle();
    EXPECT_EQ(timeline->acceptedHeight(idOf(20)), 38.0);
    EXPECT_EQ(timeline->heightOfRow(21), 38.0);
}

// An update moves each row's state with its id: rows that stay keep their measured height without
// being measured again, whatever the edit; only ids never seen are measured.
TEST_F(TimelineUpdateTest, MeasuredHeightsTravelWithTheirRowsThroughEveryEdit)
{
    for (const bool joins : {false, true}) {
        SCOPED_TRACE(joins ? "handed over as joins" : "handed over as whole lists");
        restart(joins);
        timeline->resize(400, 4000); // every row in view, so every row is measured once
        show();
        setRows(0, 19);
        for (int i = 0; i < 20; ++i)
            rowHeights[idOf(i)] = 20 + i;
        update();
        settle();
        struct Case {
            const char* edit;
            std::function<void(QList<QString>&)> apply;
        };
        int fresh = 100;
        auto newIds = [&](int count) {
            QList<QString> ids;
            for (int i = 0; i < count; ++i) {
                ids.append(idOf(fresh));
                rowHeights[idOf(fresh)] = 60 + fresh % 7;
                ++fresh;
            }
            return ids;
        };
        const Case cases[] = {
            {"page in front", [&](QList<QString>& ids) { ids = newIds(3) + ids; }},
            {"page behind", [&](QList<QString>& ids) { ids += newIds(2); }},
            {"middle removed", [&](QList<QString>& ids) { ids.remove(6, 4); }},
            {"row moved to the end", [&](QList<QString>& ids) { ids.append(ids.takeAt(5)); }},
            {"both ends replaced", [&](QList<QString>& ids) { ids = newIds(2) + ids.mid(3, ids.size() - 6) + newIds(1); }},
            {"all but one replaced", [&](QList<QString>& ids) { ids = newIds(4) + ids.mid(7, 1) + newIds(4); }},
        };
        QSet<QString> seen(order.cbegin(), order.cend());
        for (const Case& c : cases) {
            c.apply(order);
            qint64 unseen = 0;
            for (const QString& id : std::as_const(order))
                unseen += seen.contains(id) ? 0 : 1;
            const qint64 measuredBefore = timeline->counters().measuredRows;
            update();
            settle();
            double total = 0;
            for (int i = 0; i < order.size(); ++i) {
                EXPECT_EQ(timeline->heightOfRow(i), rowHeights[order[i]]) << c.edit << ", row " << order[i].toStdString();
                total += rowHeights[order[i]];
            }
            EXPECT_EQ(timeline->contentHeight(), total) << c.edit;
            EXPECT_EQ(timeline->counters().measuredRows - measuredBefore, unseen) << c.edit;
            seen = QSet<QString>(order.cbegin(), order.cend());
        }
    }
}

// Edits that move every kept row by the same amount (pages at either end, trims) and edits that
// do not (a middle removal, a move) in one sequence: each row is still found by its id, so a
// scroll request centres the right row and a new height lands on the right row.
TEST_F(TimelineUpdateTest, RowsAreFoundByIdThroughShiftingAndReorderingEdits)
{
    for (const bool joins : {false, true}) {
        SCOPED_TRACE(joins ? "handed over as joins" : "handed over as whole lists");
        restart(joins);
        show();
        setRows(0, 29);
        update();
        settle();
        int fresh = 100;
        auto newIds = [&](int count) {
            QList<QString> ids;
            for (int i = 0; i < count; ++i)
                ids.append(idOf(fresh++));
            return ids;
        };
        const std::pair<const char*, std::function<void(QList<QString>&)>> edits[] = {
            {"page in front", [&](QList<QString>& ids) { ids = newIds(5) + ids; }},
            {"second page in front", [&](QList<QString>& ids) { ids = newIds(3) + ids; }},
            {"page behind", [&](QList<QString>& ids) { ids += newIds(2); }},
            {"front trimmed", [&](QList<QString>& ids) { ids.remove(0, 4); }},
            {"front page and back trim", [&](QList<QString>& ids) { ids = newIds(2) + ids.mid(0, ids.size() - 3); }},
            {"middle removed", [&](QList<QString>& ids) { ids.remove(10, 3); }},
            {"page in front after a rewrite", [&](QList<QString>& ids) { ids = newIds(4) + ids; }},
            {"row moved to the front", [&](QList<QString>& ids) { ids.prepend(ids.takeAt(20)); }},
            // Two updates before one apply pass.
            {"two pages in front, the second dropping the first's first row",
             [&](QList<QString>& ids) {
                 ids = newIds(3) + ids;
                 update();
                 ids = newIds(2) + ids.mid(1);
             }},
            {"two pages in front, the second dropping more than the first put there",
             [&](QList<QString>& ids) {
                 ids = newIds(1) + ids;
                 update();
                 ids = newIds(2) + ids.mid(3);
             }},
            {"a move, then a page behind", [&](QList<QString>& ids) {
                 ids.prepend(ids.takeAt(7));
                 update();
                 ids += newIds(2);
             }},
        };
        for (const auto& [edit, apply] : edits) {
            apply(order);
            update();
            settle();
            const QString target = order[order.size() / 2];
            const int row = int(order.indexOf(target));
            request = TimelineScrollRequest::make(TimelineScrollRequest::Destination::item(target), false);
            update();
            settle();
            EXPECT_NEAR(rowTopOnScreen(row) + timeline->heightOfRow(row) / 2, timeline->visibleHeight() / 2, 1.0) << edit;
            rowHeights[target] = rowHeights.value(target, 40) + 13;
            revisions[target] += 1;
            update();
            settle();
            for (int i = 0; i < order.size(); ++i)
                EXPECT_EQ(timeline->heightOfRow(i), rowHeights.value(order[i], 40)) << edit << ", row " << order[i].toStdString();
        }
    }
}

TEST_F(TimelineUpdateTest, ReportedHeightsAreRoundedUpAndStaleOrSmallReportsIgnored)
{
    show();
    setRows(0, 1);
    update();
    settle();
    const QString id = idOf(0);
    TimelineRowHost* host = timeline->hostFor(id);
    ASSERT_NE(host, nullptr);
    NativeChatTimeline::RowInputs current{0, contentRevision, double(timeline->viewport()->width()),
                                         SectionEnvironment::of(timeline.get())};
    struct Case {
        double report;
        double expected;
    };
    // The accepted height starts at 40.
    const Case cases[] = {{40.0, 40}, {40.4, 41}, {41.0, 41}, {0, 41}, {-3, 41}, {qInf(), 41}, {qQNaN(), 41}, {52.2, 53}};
    for (const Case& c : cases) {
        timeline->reportHeight(id, host, current, c.report);
        settle();
        EXPECT_EQ(timeline->acceptedHeight(id), c.expected) << c.report;
    }
    NativeChatTimeline::RowInputs stale = current;
    stale.revision = 12345;
    timeline->reportHeight(id, host, stale, 80);
    timeline->reportHeight(id, timeline->hostFor(idOf(1)), current, 80);
    settle();
    EXPECT_EQ(timeline->acceptedHeight(id), 53.0);
}

TEST_F(TimelineUpdateTest, HostsAreAlignedWithinTheRowWidth)
{
    timeline->resize(500, 360);
    show();
    maximumRowWidth = 300;
    setRows(0, 2);
    TimelineInputs in = inputs();
    in.items[0].alignment = TimelineRowAlignment::center;
    in.items[1].alignment = TimelineRowAlignment::trailing;
    timeline->scheduleUpdate(in);
    settle();
    EXPECT_EQ(timeline->hostFor(idOf(0))->geometry().x(), 100);
    EXPECT_EQ(timeline->hostFor(idOf(1))->geometry().x(), 200);
    EXPECT_EQ(timeline->hostFor(idOf(2))->geometry().x(), 0);
    EXPECT_EQ(timeline->hostFor(idOf(0))->width(), 300);
    timeline->resize(250, 360);
    settle();
    EXPECT_EQ(timeline->hostFor(idOf(0))->geometry().x(), 0);
    EXPECT_EQ(timeline->hostFor(idOf(0))->width(), 250);
}

// A row's content is laid out at its row's width from the start: a text laid out first at the
// size of a host not yet placed wraps into a column of a few points, its most expensive layout.
TEST_F(TimelineUpdateTest, ARowIsLaidOutOnlyAtItsRowWidth)
{
    class WidthRecordingRow : public FixedRow {
    public:
        WidthRecordingRow(int height, QSet<int>& widths) : FixedRow(height), m_widths(widths) {}

    protected:
        void resizeEvent(QResizeEvent* event) override { m_widths.insert(event->size().width()); }

    private:
        QSet<int>& m_widths;
    };
    struct Case {
        int timelineWidth;
        double maximumRowWidth;
        int rowWidth;
    };
    for (const Case& c : {Case{400, 1e9, 400}, Case{500, 300, 300}}) {
        restart(false);
        timeline->resize(c.timelineWidth, 100);
        maximumRowWidth = c.maximumRowWidth;
        setRows(0, 299);
        show();
        QSet<int> widths;
        TimelineInputs in = inputs();
        for (qsizetype i = 0; i < in.items.size(); ++i)
            in.items[i].contentKind = 1 + int(i % 2);
        in.row = [&widths](int, QWidget* previous) -> QWidget* {
            return previous ? previous : new WidthRecordingRow(40, widths);
        };
        timeline->scheduleUpdate(std::move(in));
        settle();
        // Up through new hosts and hosts of rows gone out of view, and down again.
        scrollToTopAndBack();
        EXPECT_GT(timeline->counters().createdHosts, 2);
        EXPECT_GT(timeline->counters().reusedContents, 0);
        EXPECT_EQ(widths, QSet<int>{c.rowWidth}) << c.timelineWidth;
    }
}

TEST_F(TimelineUpdateTest, HostsBeyondTheLimitAreEvictedLeastRecentlyBoundFirst)
{
    struct Case {
        int bound;
        int visibleRows;
        int evicted;
    };
    const Case cases[] = {{70, 10, 6}, {90, 80, 10}, {64, 10, 0}};
    for (const Case& c : cases) {
        timeline = std::make_unique<NativeChatTimeline>();
        timeline->resize(400, c.visibleRows * 10);
        rowHeights.clear();
        setRows(0, 199, 10);
        estimate = 10;
        show();
        update();
        settle();
        // Scroll up row by row without settling, so every row passed is bound.
        for (int top = 200 - c.visibleRows; top >= 200 - c.bound; --top)
            timeline->scrollToOffset(top * 10, false);
        ASSERT_EQ(timeline->liveHosts(), c.bound);
        settle();
        EXPECT_EQ(timeline->liveHosts(), c.bound - c.evicted) << c.bound << " hosts, " << c.visibleRows << " visible";
        // The visible rows keep theirs; the hidden row bound first (row 190) goes first.
        EXPECT_NE(timeline->hostFor(idOf(200 - c.bound)), nullptr);
        EXPECT_EQ(timeline->hostFor(idOf(190)) == nullptr, c.evicted > 0) << c.bound;
    }
}

// Evicted hosts are bound again to other rows: each shows its new row's content alone, at that
// row's height, on the way up through the list and back down.
TEST_F(TimelineUpdateTest, AReusedHostShowsOnlyItsNewRow)
{
    timeline->resize(400, 100);
    for (int i = 0; i < 300; ++i)
        rowHeights.insert(idOf(i), 20 + 7 * (i % 5));
    setRows(0, 299);
    estimate = 20;
    show();
    update();
    settle();
    auto checkVisibleRows = [this] {
        const std::pair<int, int> range = timeline->lastVisibleRange().value_or(std::pair{0, 0});
        ASSERT_LT(range.first, range.second);
        for (int row = range.first; row < range.second; ++row) {
            const QString id = idOf(row);
            const TimelineRowHost* host = timeline->hostFor(id);
            ASSERT_NE(host, nullptr) << qPrintable(id);
            const auto* content = dynamic_cast<FixedRow*>(host->content());
            ASSERT_NE(content, nullptr) << qPrintable(id);
            EXPECT_EQ(content->heightForWidth(400), rowHeights.value(id)) << qPrintable(id);
            EXPECT_EQ(host->height(), rowHeights.value(id)) << qPrintable(id);
            EXPECT_EQ(host->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).size(), 1) << qPrintable(id);
            EXPECT_TRUE(host->isVisible()) << qPrintable(id);
        }
    };
    for (int step = 0; step < 200 && timeline->scrollOffset() > 0; ++step) {
        timeline->scrollToOffset(timeline->scrollOffset() - 90, false);
        settle();
        checkVisibleRows();
    }
    ASSERT_EQ(timeline->scrollOffset(), 0);
    for (int step = 0; step < 200 && timeline->scrollOffset() + 100 < timeline->contentHeight(); ++step) {
        timeline->scrollToOffset(timeline->scrollOffset() + 90, false);
        settle();
        checkVisibleRows();
    }
    EXPECT_LE(timeline->liveHosts(), NativeChatTimeline::hostLimit);
    EXPECT_LT(timeline->counters().createdHosts, 100) << "300 rows were bound, most of them on reused hosts";
}

// The content of a row gone out of view is offered to a row coming into view only when both
// are of one non-zero kind and the content was built under the current content revision.
TEST_F(TimelineUpdateTest, AContentGoesOnlyToARowOfItsKindBuiltUnderTheSameRevision)
{
    timeline->resize(400, 100);
    setRows(0, 299);
    show();
    struct Built {
        QString id;
        int kind = 0;
        QVariant contentRevision;
    };
    QHash<const QWidget*, Built> builtFor;
    int offeredElsewhere = 0;
    auto scrollThrough = [&] {
        TimelineInputs in = inputs();
        for (qsizetype i = 0; i < in.items.size(); ++i)
            in.items[i].contentKind = int(i % 3);
        in.row = [&, items = in.items, revision = in.contentRevision](int index, QWidget* previous) -> QWidget* {
            const TimelineItem& item = items.at(index);
            if (previous && builtFor.value(previous).id != item.id) {
                ++offeredElsewhere;
                const Built& before = builtFor.value(previous);
                EXPECT_NE(item.contentKind, 0) << qPrintable(item.id);
                EXPECT_EQ(before.kind, item.contentKind) << qPrintable(item.id);
                EXPECT_EQ(before.contentRevision, revision) << qPrintable(item.id);
            }
            // Every second offer is turned down: the timeline must then drop the old content.
            QWidget* row = previous && index % 2 == 0 ? previous : new FixedRow(40);
            builtFor.insert(row, {item.id, item.contentKind, revision});
            return row;
        };
        timeline->scheduleUpdate(std::move(in));
        settle();
        scrollToTopAndBack();
    };
    scrollThrough();
    EXPECT_GT(offeredElsewhere, 50);
    EXPECT_GE(timeline->counters().reusedContents, offeredElsewhere);
    for (TimelineRowHost* host : timeline->findChildren<TimelineRowHost*>())
        EXPECT_LE(host->findChildren<FixedRow*>(QString(), Qt::FindDirectChildrenOnly).size(), 1);
    // A new content revision (a text scale, a theme): nothing built before it is offered again.
    contentRevision = 7;
    scrollThrough();
}

// Among spare contents of a row's kind, one built for a row of its shape goes first (a text
// keeps its text view); a row whose shape no spare has still takes one of its kind.
TEST_F(TimelineUpdateTest, ARowTakesOverAContentOfItsOwnShapeFirst)
{
    struct Case {
        const char* name;
        std::function<int(int)> shapeOf;
        int loneRow; // a row whose shape no other row has, -1 for none
    };
    const Case cases[] = {
        {"two shapes in turn", [](int i) { return i % 2; }, -1},
        {"one row of its own shape", [](int i) { return i == 150 ? 1 : 0; }, 150},
    };
    for (const Case& c : cases) {
        restart(false);
        timeline->resize(400, 100);
        setRows(0, 299);
        show();
        QHash<const QWidget*, std::pair<QString, int>> builtFor; // the row and shape a content was built for
        int offered = 0, acrossShapes = 0;
        bool loneRowTookOne = false;
        TimelineInputs in = inputs();
        for (qsizetype i = 0; i < in.items.size(); ++i) {
            in.items[i].contentKind = 1;
            in.items[i].contentShape = c.shapeOf(int(i));
        }
        in.row = [&, items = in.items](int index, QWidget* previous) -> QWidget* {
            const TimelineItem& item = items.at(index);
            if (previous && builtFor.value(previous).first != item.id) {
                ++offered;
                acrossShapes += builtFor.value(previous).second != item.contentShape;
                loneRowTookOne = loneRowTookOne || index == c.loneRow;
            }
            QWidget* row = previous ? previous : new FixedRow(40);
            builtFor.insert(row, {item.id, item.contentShape});
            return row;
        };
        timeline->scheduleUpdate(std::move(in));
        settle();
        scrollToTopAndBack();
        EXPECT_GT(offered, 50) << c.name;
        // Another shape only when the spares of the row's own have run out until the next rows go
        // out of view: without the preference, every second row would.
        if (c.loneRow < 0)
            EXPECT_LT(acrossShapes * 4, offered) << c.name;
        else
            EXPECT_TRUE(loneRowTookOne) << c.name;
    }
}

// Once the hosts are at their limit, a row coming into view takes over the content of a row of
// its kind gone out of view, however the kinds follow each other (senders taking turns
// irregularly): none builds its content anew, none loses one of another kind.
TEST_F(TimelineUpdateTest, AtTheHostLimitEveryRowTakesOverAContentOfItsKind)
{
    const std::pair<const char*, std::function<int(int)>> orders[] = {
        {"runs of three and four", [](int i) { return i % 7 < 3 ? 1 : 2; }},
        {"one row in five of another kind", [](int i) { return i % 5 == 0 ? 2 : 1; }},
        {"three kinds", [](int i) { return 1 + (i * 7 / 3) % 3; }},
    };
    for (const auto& [name, kindOf] : orders) {
        restart(false);
        timeline->resize(400, 100);
        setRows(0, 299);
        show();
        int built = 0, fresh = 0;
        TimelineInputs in = inputs();
        for (qsizetype i = 0; i < in.items.size(); ++i)
            in.items[i].contentKind = kindOf(int(i));
        in.row = [&](int, QWidget* previous) -> QWidget* {
            ++built;
            // The first screens fill the hosts up to their limit.
            if (!previous && built > NativeChatTimeline::hostLimit + 10)
                ++fresh;
            return previous ? previous : new FixedRow(40);
        };
        timeline->scheduleUpdate(std::move(in));
        settle();
        scrollToTopAndBack();
        EXPECT_GT(built, 400) << name;
        EXPECT_EQ(fresh, 0) << name;
        EXPECT_LE(timeline->liveHosts(), NativeChatTimeline::hostLimit) << name;
    }
}

TEST_F(TimelineUpdateTest, NothingHappensAfterDetach)
{
    show();
    setRows(0, 20);
    update();
    settle();
    ranges.clear();
    const auto counters = timeline->counters();
    setRows(0, 40);
    update();
    timeline->detach();
    timeline->markDirty(idOf(3));
    timeline->scrollToOffset(0, false);
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(timeline->rowCount(), 21);
    EXPECT_EQ(timeline->counters().measuredRows, counters.measuredRows);
    EXPECT_EQ(timeline->counters().incrementalUpdates, counters.incrementalUpdates);
    EXPECT_TRUE(ranges.isEmpty());
    EXPECT_EQ(timeline->liveHosts(), 0);
}

} // namespace
} // namespace tessarin::test

/*
 * The tests check that the view follows the newest row or keeps the reader's rows in place when
 * rows are added or the view is resized, and that only wheel scrolling is reported as the user's.
 * Rows and heights are set on the fixture, handed over as scheduled inputs, and settle() runs the
 * event loop before positions are read. Places are mostly compared relative to the view, since the
 * scroll offset itself must change when rows above are added or measured.
 */
#include "TimelineFixture.h"

#include <QWheelEvent>

namespace tessarin::test {
namespace {

using TimelineAnchoringTest = TimelineFixture;

TEST_F(TimelineAnchoringTest, OpensAtTheNewestRow)
{
    setRows(0, 49);
    show();
    update();
    settle();
    EXPECT_NEAR(distanceToBottom(), 0, 0.01);
    // 50 rows of 40 points make 2000, less the 360 of the view gives 1640.
    EXPECT_EQ(timeline->scrollOffset(), 50 * 40 - 360);
}

TEST_F(TimelineAnchoringTest, OpensAtTheNewestRowAfterAZeroHeightFirstPass)
{
    setRows(0, 49);
    // Rows are applied even at height 0, but the jump to the end has to wait for the resize to a
    // real height.
    timeline->resize(400, 0);
    show();
    update();
    settle();
    EXPECT_EQ(timeline->rowCount(), 50);
    EXPECT_EQ(timeline->scrollOffset(), 0) << "a clip of height 0 does not position";
    timeline->resize(400, 360);
    settle();
    EXPECT_NEAR(distanceToBottom(), 0, 0.01);
}

TEST_F(TimelineAnchoringTest, FollowsTheTailOnlyWithinTwoPointsOfTheEnd)
{
    struct Case {
        bool follows;
        double distance;
        bool expectFollow;
    };
    const Case cases[] = {{true, 0, true}, {true, 1.5, true}, {true, 2, true}, {true, 3, false}, {false, 0, false}};
    for (const Case& c : cases) {
        // Each case needs a timeline that has not been positioned yet. SetUp() replaces only the
        // timeline, so the heights are cleared separately.
        SetUp();
        rowHeights.clear();
        followsTail = c.follows;
        setRows(0, 29);
        show();
        update();
        settle();
        timeline->scrollToOffset(timeline->scrollOffset() - c.distance, false);
        settle();
        const double lastRowOnScreen = rowTopOnScreen(29);
        setRows(0, 32); // three new rows
        update();
        settle();
        if (c.expectFollow) {
            EXPECT_NEAR(distanceToBottom(), 0, 0.01) << c.distance;
        } else {
            EXPECT_NEAR(rowTopOnScreen(29), lastRowOnScreen, 1.0) << c.distance;
            // Three rows add 120 points, so the case that starts 3 points from the end finishes
            // about 123 away.
            EXPECT_GT(distanceToBottom(), 100) << c.distance;
        }
    }
}

TEST_F(TimelineAnchoringTest, APrependedPageKeepsTheVisibleRowsInPlace)
{
    for (const bool joins : {false, true}) {
        SCOPED_TRACE(joins ? "handed over as joins" : "handed over as whole lists");
        restart(joins);
        setRows(100, 149);
        show();
        update();
        settle();
        timeline->scrollToOffset(300, false);
        settle();
        QList<double> before;
        // At offset 300 row 108 starts 20 points below the top and row 115 ends at 340, so all
        // eight lie inside the 360-point view.
        for (int i = 108; i < 116; ++i)
            before.append(rowTopOnScreen(i - 100));
        // An older page of rows of mixed heights, estimated wrongly before they are measured.
        setRows(50, 149);
        // Heights cycle through 20, 37, 54, 71 and 88, so the page is 2700 points tall where the
        // estimates add up to 2000.
        for (int i = 50; i < 100; ++i)
            rowHeights[idOf(i)] = 20 + i % 5 * 17;
        update();
        settle();
        for (int i = 108; i < 116; ++i)
            EXPECT_NEAR(rowTopOnScreen(i - 50), before[i - 108], 1.0) << i;
    }
}

// Page after page put in front of a growing list, as a conversation is read back to its start:
// every row stays once and in order, the rows in view stay where the reader sees them, and a
// row coming into view is built from its own item.
TEST_F(TimelineAnchoringTest, PagesPutInFrontOneAfterAnotherKeepEveryRowOnceInOrderAndTheReaderInPlace)
{
    restart(true);
    constexpr int pages = 30, pageSize = 40;
    // The list starts at r1200, and 30 pages of 40 lead exactly down to r0.
    const int first = pages * pageSize;
    setRows(first, first + 29);
    show();
    // The row built for an index names the item the timeline holds there.
    auto handOver = [&] {
        TimelineInputs in = inputs();
        in.row = [this](int index, QWidget*) -> QWidget* {
            // The id is looked up in the timeline and not in a copy of the order, as the fixture
            // does, so a row built while index and item disagree gets the wrong name.
            auto* row = new FixedRow(rowHeights.value(timeline->item(index).id, 40));
            row->setObjectName(timeline->item(index).id);
            return row;
        };
        const QList<TimelineItem> items = in.items;
        // On the first call nothing was handed over before, so all 30 rows join as newer ones.
        // Each later page joins as 40 older rows with none dropped.
        if (std::optional<TimelineItemJoin> join = joinFrom(handedOver, items)) {
            in.items.clear();
            in.join = std::move(join);
        }
        handedOver = items;
        timeline->scheduleUpdate(std::move(in));
        settle();
    };
    auto expectRowsBuiltFromTheirItems = [&](int page) {
        const auto range = timeline->lastVisibleRange();
        ASSERT_TRUE(range) << page;
        for (int row = range->first; row < range->second; ++row) {
            const TimelineRowHost* host = timeline->hostFor(order[row]);
            ASSERT_TRUE(host && host->content()) << page << ", row " << row;
            EXPECT_EQ(host->content()->objectName().toStdString(), order[row].toStdString()) << page << ", row " << row;
        }
    };
    handOver();
    for (int page = 1; page <= pages; ++page) {
        SCOPED_TRACE(page);
        // Near the top of what is there, as the reader is when the next page comes.
        timeline->scrollToOffset(20, false);
        settle();
        expectRowsBuiltFromTheirItems(page);
        // Remembered by id, because the new page moves this row from index 3 to 43.
        const QString anchorRow = order[3];
        const double anchorTop = rowTopOnScreen(3);
        const int firstNew = first - page * pageSize;
        // Prepending from the highest number down leaves the page in ascending order.
        for (int i = firstNew + pageSize - 1; i >= firstNew; --i) {
            order.prepend(idOf(i));
            rowHeights.insert(idOf(i), 20 + i % 7 * 13); // estimated at 40 until shown
        }
        handOver();
        EXPECT_NEAR(rowTopOnScreen(int(order.indexOf(anchorRow))), anchorTop, 1.0);
        ASSERT_EQ(timeline->rowCount(), order.size());
        for (int row = 0; row < order.size(); ++row)
            ASSERT_EQ(timeline->item(row).id.toStdString(), order[row].toStdString()) << "row " << row;
    }
    // The loop checks built rows before each page is handed over, so the last page needs its own
    // check.
    timeline->scrollToOffset(0, false);
    settle();
    expectRowsBuiltFromTheirItems(pages + 1);
}

TEST_F(TimelineAnchoringTest, ResizingKeepsTheLastVisibleRowInPlace)
{
    followsTail = false;
    setRows(0, 99);
    for (int i = 0; i < 100; ++i)
        rowHeights[idOf(i)] = 30 + i % 4 * 10;
    show();
    update();
    settle();
    timeline->scrollToOffset(1500, false);
    settle();
    // Finds the first row whose bottom reaches the lower edge of the view, and how far it extends
    // past it: a bottom at 1870 with the edge at 1860 gives a gap of 10.
    const auto [row, gap] = [&] {
        for (int r = 0; r < timeline->rowCount(); ++r) {
            const QRectF rect = timeline->rectOfRow(r);
            if (rect.bottom() >= timeline->scrollOffset() + timeline->visibleHeight())
                return std::pair{r, rect.bottom() - timeline->scrollOffset() - timeline->visibleHeight()};
        }
        return std::pair{-1, 0.0};
    }();
    ASSERT_GE(row, 0);
    // The heights are applied one after another and each is held against the first gap, so small
    // errors that add up would show.
    for (int height : {340, 300, 420, 500}) {
        timeline->resize(400, height);
        settle();
        const QRectF rect = timeline->rectOfRow(row);
        EXPECT_NEAR(rect.bottom() - timeline->scrollOffset() - timeline->visibleHeight(), gap, 1.0) << height;
    }
}

TEST_F(TimelineAnchoringTest, AUserScrollIsReportedAndDropsTheHeldAnchor)
{
    setRows(0, 49);
    show();
    update();
    settle();
    // An angle delta of 240 is two notches of a common wheel, turned away from the end.
    QWheelEvent up(QPointF(100, 100), timeline->mapToGlobal(QPointF(100, 100)), {}, QPoint(0, 240), Qt::NoButton,
                   Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(timeline->viewport(), &up);
    settle();
    ASSERT_FALSE(userScrolls.isEmpty());
    EXPECT_FALSE(userScrolls.last()) << "far from the bottom";
    EXPECT_GT(distanceToBottom(), 48);
    // Scrolling by code never counts as the user's.
    const auto reports = userScrolls.size();
    timeline->scrollToOffset(0, false);
    settle();
    EXPECT_EQ(userScrolls.size(), reports);
}

} // namespace
} // namespace tessarin::test

#include "TimelineFixture.h"

#include <QTest>

namespace tessarin::test {
namespace {

using TimelineScrollTest = TimelineFixture;

TEST_F(TimelineScrollTest, OffsetsAreClampedAndTinyMovesSkipped)
{
    setRows(0, 49);
    show();
    update();
    settle();
    const double maxOffset = 50 * 40 - 360;
    struct Case {
        double target;
        double expected;
    };
    const Case cases[] = {{500, 500}, {500.2, 500}, {500.3, 500.3}, {-50, 0}, {qQNaN(), 0}, {1e6, maxOffset}};
    for (const Case& c : cases) {
        timeline->scrollToOffset(c.target, false);
        EXPECT_DOUBLE_EQ(timeline->scrollOffset(), c.expected) << c.target;
    }
    setRows(0, 3); // shorter than the clip: always 0
    update();
    settle();
    timeline->scrollToOffset(100, false);
    EXPECT_EQ(timeline->scrollOffset(), 0);
}

TEST_F(TimelineScrollTest, EachRequestTokenIsPerformedOnce)
{
    followsTail = false;
    setRows(0, 99);
    show();
    update();
    settle();
    // An item request centres the row, without animation even when asked for one.
    request = TimelineScrollRequest::make(TimelineScrollRequest::Destination::item(idOf(40)), true);
    update();
    settle();
    const QRectF row = timeline->rectOfRow(40);
    EXPECT_NEAR(row.center().y() - timeline->scrollOffset(), 180, 0.5);
    EXPECT_FALSE(timeline->isScrollAnimating());

    // The same token again does nothing, even with another destination.
    timeline->scrollToOffset(0, false);
    settle();
    request->destination = TimelineScrollRequest::Destination::item(idOf(70));
    update();
    settle();
    EXPECT_EQ(timeline->scrollOffset(), 0);

    // The same destination under a new token is performed again.
    request = TimelineScrollRequest::make(TimelineScrollRequest::Destination::item(idOf(40)), false);
    update();
    settle();
    EXPECT_NEAR(timeline->rectOfRow(40).center().y() - timeline->scrollOffset(), 180, 0.5);

    // A bottom request with animation scrolls there in an animation.
    request = TimelineScrollRequest::make(TimelineScrollRequest::Destination::bottom(), true);
    update();
    QCoreApplication::processEvents();
    EXPECT_TRUE(timeline->isScrollAnimating());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !timeline->isScrollAnimating(); }, 5000));
    settle();
    EXPECT_NEAR(distanceToBottom(), 0, 0.5);
}

// A new row, taller than its estimate, with the animated scroll to the bottom that follows the
// newest message, while the page sits near the bottom (within the reach that still follows the
// newest message) or at it: the scroll ends at the bottom of the row's measured height.
TEST_F(TimelineScrollTest, AScrollToTheBottomEndsBelowANewRowTallerThanItsEstimate)
{
    const struct {
        double aboveBottom;
        int height;
        bool asJoin;
        bool animated;
    } cases[] = {{0, 200, false, true}, {20, 200, false, true}, {20, 200, true, true}, {40, 41, true, true},
                 {20, 200, true, false}, {0, 30, false, true}};
    for (const auto& c : cases) {
        restart(c.asJoin);
        setRows(0, 29);
        show();
        update();
        settle();
        timeline->scrollToOffset(timeline->contentHeight() - timeline->visibleHeight() - c.aboveBottom, false);
        settle();
        const QString id = idOf(30);
        rowHeights[id] = c.height;
        setRows(0, 30);
        request = TimelineScrollRequest::make(TimelineScrollRequest::Destination::bottom(), c.animated);
        update();
        EXPECT_TRUE(QTest::qWaitFor([&] { return timeline->isSettled() && !timeline->isScrollAnimating(); }, 5000));
        settle();
        EXPECT_EQ(timeline->acceptedHeight(id), double(c.height));
        EXPECT_NEAR(distanceToBottom(), 0, 0.5) << c.aboveBottom << " " << c.height << " " << c.asJoin;
    }
}

TEST_F(TimelineScrollTest, AnItemRequestWaitsForItsRowAndItsMeasuredHeight)
{
    followsTail = false;
    estimate = 10; // rows are taller than estimated until measured
    setRows(0, 99);
    rowHeights[QStringLiteral("late")] = 120;
    show();
    update();
    settle();
    request = TimelineScrollRequest::make(TimelineScrollRequest::Destination::item(QStringLiteral("late")), false);
    update();
    settle();
    const double before = timeline->scrollOffset();
    order.insert(20, QStringLiteral("late"));
    update();
    settle();
    EXPECT_NE(timeline->scrollOffset(), before);
    EXPECT_EQ(timeline->acceptedHeight(QStringLiteral("late")), 120.0);
    EXPECT_NEAR(timeline->rectOfRow(20).center().y() - timeline->scrollOffset(), 180, 0.5);
}

TEST_F(TimelineScrollTest, TheVisibleRangeIsReportedOnceAfterSettling)
{
    followsTail = false;
    timeline->resize(400, 350);
    setRows(0, 29);
    show();
    update();
    // Nothing between the apply pass and the settle that follows it.
    for (int i = 0; i < 3 && !timeline->isSettled(); ++i) {
        QCoreApplication::processEvents();
        if (timeline->rowCount() > 0 && !timeline->isSettled()) {
            EXPECT_TRUE(ranges.isEmpty());
        }
    }
    settle();
    ASSERT_EQ(ranges.size(), 1);
    EXPECT_EQ(ranges.last(), std::pair(21, 30));
    ranges.clear();

    timeline->scrollToOffset(12 * 40, false);
    settle();
    ASSERT_EQ(ranges.size(), 1);
    EXPECT_EQ(ranges.last(), std::pair(12, 21));
    timeline->scrollToOffset(12 * 40 + 5, false); // rows 12 to 20 still the visible ones
    settle();
    EXPECT_EQ(ranges.size(), 1);
    timeline->scrollToOffset(12 * 40 + 30, false); // row 21 comes in
    settle();
    EXPECT_EQ(ranges.last(), std::pair(12, 22));

    ranges.clear();
    order.clear();
    update();
    settle();
    EXPECT_TRUE(ranges.isEmpty()) << "an empty timeline reports nothing";
}

} // namespace
} // namespace tessarin::test

/*
 * Checks the hover scroll thumb at two levels. The geometry tests pass plain rectangles to
 * HoverThumbGeometry and compare the numbers, so they need no window. The view tests show a real
 * HoverScrollView, move its scroll bar by code or by mouse, and read the result back from the
 * thumb and from the user-scroll callback. Those tests wait for the window to be exposed before
 * they read or send anything, since the state they check depends on a laid-out, shown view.
 */
#include "Tessarin/Design/HoverScrollThumb.h"
#include "Tessarin/Design/HoverScrollView.h"
#include "Tessarin/Design/HoverThumbGeometry.h"

#include <gtest/gtest.h>

#include <QCursor>
#include <QScrollBar>
#include <QTest>

using namespace tessarin;

namespace {
// A strip 16 wide and 400 high with nothing cut off its end. The thumb keeps 4 points free at both
// ends, so it has 400 - 8 = 392 points to move in, the number the expectations below start from.
const QRectF track = HoverThumbGeometry::track(QRectF(0, 0, 16, 400), 0);
// Only the vertical numbers vary between calls; the width of 100 is the same for document and
// visible part, and the document counts as flipped, so visibleTop 0 is the top.
HoverThumbGeometry geometry(double documentHeight, double visibleTop, double visibleHeight = 400, QRectF t = track)
{
    return HoverThumbGeometry::compute(QRectF(0, 0, 100, documentHeight), QRectF(0, visibleTop, 100, visibleHeight), true, t);
}
} // namespace

TEST(HoverThumbGeometryTest, ThumbLengthAndPosition)
{
    EXPECT_FALSE(geometry(401, 0).canScroll);                 // 1 point to scroll: no thumb
    // 401.5 - 400 leaves 1.5 points to scroll, just over the 1 point that still gives no thumb.
    // The length is the visible share of the 392 points, about 390.5.
    const HoverThumbGeometry barely = geometry(401.5, 0);
    ASSERT_TRUE(barely.canScroll);
    EXPECT_NEAR(barely.thumbRect.height(), 392 * 400 / 401.5, 1e-9);
    const HoverThumbGeometry tall = geometry(40000, 0);
    // The visible share would be 392 * 400 / 40000 = 3.92 points, too short to grab, so the
    // minimum of 28 applies and the travel shrinks to 364.
    EXPECT_DOUBLE_EQ(tall.thumbRect.height(), 28);
    EXPECT_DOUBLE_EQ(tall.travel, 392 - 28);
    EXPECT_DOUBLE_EQ(tall.thumbRect.x(), 16 - 8);
    EXPECT_DOUBLE_EQ(tall.thumbRect.width(), 6);
    EXPECT_DOUBLE_EQ(tall.thumbRect.y(), 4);
    const HoverThumbGeometry bottom = geometry(40000, 40000 - 400);
    EXPECT_DOUBLE_EQ(bottom.fraction, 1);
    EXPECT_DOUBLE_EQ(bottom.remainingToBottom, 0);
    // The top margin plus the whole travel: 4 + 364 = 368, so the thumb ends at 396, 4 points
    // above the end of the strip.
    EXPECT_DOUBLE_EQ(bottom.thumbRect.y(), 4 + 392 - 28);
    const HoverThumbGeometry middle = geometry(1200, 400);
    EXPECT_DOUBLE_EQ(middle.fraction, 0.5);
    // The page is measured against the scrollable distance, not the document: 400 / (1200 - 400) =
    // 0.5, where 400 / 1200 would give a third.
    EXPECT_DOUBLE_EQ(middle.pageFraction, 0.5);
    EXPECT_DOUBLE_EQ(middle.remainingToBottom, 400);
    // A document that is not flipped counts from the other end.
    EXPECT_DOUBLE_EQ(HoverThumbGeometry::compute(QRectF(0, 0, 1, 1200), QRectF(0, 0, 1, 400), false, track).fraction, 1);
}

TEST(HoverThumbGeometryTest, NarrowOrShortTracksShowNoThumbButStillMeasure)
{
    // A strip 11 wide has no room for a thumb, yet fraction and remainingToBottom must stay right,
    // so canScroll being false doesn't mean that the other values are unset.
    const HoverThumbGeometry narrow = geometry(1200, 400, 400, QRectF(0, 0, 11, 400));
    EXPECT_FALSE(narrow.canScroll);
    EXPECT_DOUBLE_EQ(narrow.fraction, 0.5);
    EXPECT_DOUBLE_EQ(narrow.remainingToBottom, 400);
    // The two 4-point margins use up all 8 points of this strip.
    EXPECT_FALSE(geometry(1200, 0, 400, QRectF(0, 0, 16, 8)).canScroll);
    // An inset larger than the strip gives height 0, never a negative one; a negative or infinite
    // inset below counts as none and leaves the full 100.
    const QRectF over = HoverThumbGeometry::track(QRectF(0, 0, 16, 100), 500);
    EXPECT_DOUBLE_EQ(over.height(), 0);
    EXPECT_DOUBLE_EQ(HoverThumbGeometry::track(QRectF(0, 0, 16, 100), -5).height(), 100);
    EXPECT_DOUBLE_EQ(HoverThumbGeometry::track(QRectF(0, 0, 16, 100), qInf()).height(), 100);
    // A short track: the thumb is the whole track rather than the 28-point minimum.
    const HoverThumbGeometry shortTrack = geometry(40000, 0, 400, QRectF(0, 0, 16, 30));
    // 30 - 8 = 22 points are left, less than the minimum of 28, so the minimum has to yield or the
    // thumb would stick out of its strip.
    EXPECT_DOUBLE_EQ(shortTrack.thumbRect.height(), 22);
}

TEST(HoverScrollViewTest, ScrollingByCodeNeverReportsAUserScroll)
{
    HoverScrollView view;
    auto* content = new QWidget;
    content->setMinimumHeight(3000);
    view.setWidget(content);
    view.resize(300, 400);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QList<bool> reports;
    view.setOnUserScroll([&](bool near) { reports.append(near); });
    // The jump to the end goes through the scroll bar as a caller's code would do it; the thumb
    // must follow to fraction 1 while the callback stays silent.
    view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
    EXPECT_TRUE(reports.isEmpty());
    EXPECT_TRUE(view.thumb()->geometryState().canScroll);
    EXPECT_DOUBLE_EQ(view.thumb()->geometryState().fraction, 1);
    // A drag of the thumb is the user's: moving to the top reports "not near the bottom".
    HoverScrollThumb* thumb = view.thumb();
    QTest::mouseMove(thumb, thumb->geometryState().thumbRect.center().toPoint());
    QTest::mousePress(thumb, Qt::LeftButton, {}, thumb->geometryState().thumbRect.center().toPoint());
    // The pointer goes to y 0, above the 4-point margin, and the scroll value has to stop at 0.
    // The release at the same place must add no second report, as the list is compared whole.
    QTest::mouseMove(thumb, QPoint(int(thumb->geometryState().thumbRect.center().x()), 0));
    QTest::mouseRelease(thumb, Qt::LeftButton, {}, QPoint(int(thumb->geometryState().thumbRect.center().x()), 0));
    EXPECT_EQ(view.verticalScrollBar()->value(), 0);
    EXPECT_EQ(reports, QList<bool>{false});
}

// The thumb's strip lies transparent over the content, so a repaint of it repaints what is beneath:
// it repaints only when what it draws changes, not on every layout request of the content.
TEST(HoverScrollViewTest, TheThumbRepaintsOnlyWhenWhatItDrawsChanges)
{
    class PaintCounter : public QObject {
    public:
        int paints = 0;

    protected:
        bool eventFilter(QObject*, QEvent* event) override
        {
            paints += event->type() == QEvent::Paint ? 1 : 0;
            // False lets the paint event go on to the thumb, so counting doesn't change what is
            // drawn.
            return false;
        }
    };
    struct Case {
        const char* name;
        bool hovering;
        bool rangeChanges; // else only a layout request reaches the area, as a child shown or hidden posts
        bool repaints;
    };
    for (const Case& c : {Case{"away, layout request", false, false, false}, Case{"away, new range", false, true, false},
                          Case{"over, layout request", true, false, false}, Case{"over, new range", true, true, true}}) {
        QCursor::setPos(QPoint(5000, 5000)); // away from the window
        HoverScrollView view;
        auto* content = new QWidget;
        content->setMinimumHeight(3000);
        view.setWidget(content);
        view.setGeometry(0, 0, 300, 400);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        HoverScrollThumb* thumb = view.thumb();
        if (c.hovering) {
            QEvent enter(QEvent::Enter);
            QCoreApplication::sendEvent(view.viewport(), &enter);
        }
        // Lets the events and paints left from showing and entering run out before the counter is
        // installed, otherwise they would be counted as repaints of the case.
        for (int turn = 0; turn < 3; ++turn)
            QCoreApplication::processEvents();
        ASSERT_EQ(thumb->thumbVisible(), c.hovering) << c.name;
        PaintCounter counter;
        thumb->installEventFilter(&counter);
        if (c.rangeChanges)
            view.verticalScrollBar()->setRange(0, view.verticalScrollBar()->maximum() * 2);
        // Posted events belong to Qt's queue, which deletes them, so they must come from the heap,
        // unlike the Enter event sent directly above.
        QCoreApplication::postEvent(view.viewport(), new QEvent(QEvent::LayoutRequest));
        QCoreApplication::postEvent(&view, new QEvent(QEvent::LayoutRequest));
        for (int turn = 0; turn < 3; ++turn)
            QCoreApplication::processEvents();
        // Only whether it painted is compared, because Qt may merge several updates into one
        // paint.
        EXPECT_EQ(counter.paints > 0, c.repaints) << c.name;
    }
}

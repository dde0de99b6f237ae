#include "TimelineFixture.h"

#include "Tessarin/Design/HoverScrollThumb.h"

#include <QEnterEvent>
#include <QImage>
#include <QScreen>

namespace tessarin::test {
namespace {

// Scrolled in steps, the window must show what a repaint of everything shows: rows moved with
// their pixels land on the row's own place, and what came into view is painted.
class TimelinePixelsTest : public TimelineFixture {
protected:
    void SetUp() override
    {
        TimelineFixture::SetUp();
        paintedRows = true;
        followsTail = false;
        maximumRowWidth = 300; // the right of the clip is bare background
    }
    // What the window's backing store holds now, after the paint that is due.
    QImage shown() const
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
        QWidget* window = timeline->window();
        return window->screen()->grabWindow(window->winId()).toImage().convertToFormat(QImage::Format_RGB32);
    }
    // The same state painted afresh.
    QImage repainted() const { return timeline->window()->grab().toImage().convertToFormat(QImage::Format_RGB32); }
    int rowPaints() const
    {
        int paints = 0;
        for (const QWidget* widget : timeline->viewport()->findChildren<QWidget*>()) {
            const auto* row = dynamic_cast<const FixedRow*>(widget);
            if (row && qobject_cast<const TimelineRowHost*>(row->parentWidget()))
                paints += row->paints();
        }
        return paints;
    }
    // The first row whose pixels differ, or none.
    static std::optional<int> firstDifferentRow(const QImage& a, const QImage& b)
    {
        if (a.size() != b.size())
            return 0;
        for (int y = 0; y < a.height(); ++y) {
            if (std::memcmp(a.constScanLine(y), b.constScanLine(y), size_t(a.bytesPerLine())) != 0)
                return y;
        }
        return std::nullopt;
    }
};

TEST_F(TimelinePixelsTest, AScrolledWindowShowsWhatARepaintShows)
{
    enum class Step { by, joinOlder, resizeRow, resizeClip, toggleOver };
    struct Case {
        Step step;
        double value;
    };
    // From the bottom up and down again, in whole, fractional and large steps, with a page joined
    // in front, a row in view changing height, the clip resized and what lies over the rows hidden
    // and shown again meanwhile.
    const Case cases[] = {{Step::by, -30},        {Step::by, -1},         {Step::by, -12.5},  {Step::by, -12.5},
                          {Step::by, -33.3},      {Step::by, -0.6},       {Step::joinOlder, 20}, {Step::by, -45},
                          {Step::toggleOver, 0},  {Step::by, -45},        {Step::by, -60},    {Step::toggleOver, 0},
                          {Step::by, -45},        {Step::resizeRow, 95},  {Step::by, 17.4},   {Step::by, -17.4},
                          {Step::by, -500},       {Step::by, 3},          {Step::resizeClip, 300}, {Step::by, -41},
                          {Step::by, 77.7},       {Step::by, 359},        {Step::resizeRow, 12}, {Step::by, 6},
                          {Step::by, -6},         {Step::by, 1000}};
    asJoins = true;
    setRows(40, 99);
    for (int i = 40; i < 100; i += 3)
        rowHeights[idOf(i)] = 23 + i % 50;
    timeline->resize(400, 360);
    // Something of the page's over the rows, as its loading indicator: made with the page, shown
    // later; rows bound after it go under it.
    auto* over = new FixedRow(20);
    over->setParent(timeline->viewport());
    over->setLabel(QStringLiteral("over"));
    const QRect overAt(150, 6, 90, 20);
    over->setGeometry(overAt);
    over->hide();
    show();
    update();
    settle();
    // The thumb is drawn while the pointer is over the list.
    QEnterEvent enter(QPointF(200, 100), QPointF(200, 100), QPointF(200, 100));
    QCoreApplication::sendEvent(timeline->viewport(), &enter);
    ASSERT_TRUE(timeline->hoverThumb()->thumbVisible());
    over->show();
    int first = 40;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const int paintsBefore = rowPaints();
        const double height = timeline->contentHeight();
        switch (c.step) {
        case Step::by: timeline->scrollToOffset(timeline->scrollOffset() + c.value, false); break;
        case Step::joinOlder:
            first -= int(c.value);
            setRows(first, 99);
            update();
            break;
        case Step::resizeRow: {
            const auto range = timeline->lastVisibleRange();
            ASSERT_TRUE(range);
            const int row = (range->first + range->second) / 2;
            rowHeights[order[row]] = int(c.value);
            if (auto* content = dynamic_cast<FixedRow*>(timeline->hostFor(order[row])->content()))
                content->setRowHeight(int(c.value));
            break;
        }
        case Step::resizeClip: timeline->resize(400, int(c.value)); break;
        case Step::toggleOver: over->setVisible(!over->isVisible()); break;
        }
        settle();
        const QImage before = shown();
        // A short step paints only the rows coming into view, and those measured: up, the rows
        // below stay where they were; down, a row measured at the bottom moves every row.
        if (c.step == Step::by && std::abs(c.value) < 100 && (c.value < 0 || timeline->contentHeight() == height)) {
            const auto range = timeline->lastVisibleRange();
            ASSERT_TRUE(range);
            EXPECT_LE(rowPaints() - paintsBefore, 3) << "step " << i << " of " << range->second - range->first << " rows";
        }
        const QRect viewport = timeline->viewport()->rect();
        EXPECT_EQ(timeline->hoverThumb()->geometry(), QRect(viewport.right() - 15, 0, 16, viewport.height())) << i;
        EXPECT_EQ(over->geometry(), overAt) << i;
        if (over->isVisible()) {
            EXPECT_EQ(timeline->viewport()->childAt(overAt.center()), over) << i;
        }
        const QImage after = repainted();
        const std::optional<int> line = firstDifferentRow(before, after);
        EXPECT_FALSE(line) << "step " << i << " (offset " << timeline->scrollOffset() << "): line " << line.value_or(-1)
                           << " differs from a repaint";
    }
}

} // namespace
} // namespace tessarin::test

#include "Tessarin/Chat/Composer/MessageEditor.h"
#include "Tessarin/Design/Typography.h"
#include "Tessarin/Moments/MomentActivityPopover.h"
#include "Tessarin/Moments/MomentCommentBar.h"
#include "Tessarin/Moments/MomentsCoverHeader.h"
#include "Tessarin/Moments/MomentsFeedList.h"
#include "Tessarin/Moments/MomentPopupPlacement.h"
#include "Tessarin/Moments/MomentsView.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QWindow>

#include "Tessarin/Shell/HoverScrollView.h"

namespace tessarin {
namespace {

MomentItem post(const QString& id, qint64 seconds)
{
    MomentItem item;
    item.id = id;
    item.authorName = QStringLiteral("小王");
    item.createdAt = QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
    item.text = QStringLiteral("text ") + id;
    item.signatureVerified = true;
    return item;
}

class MomentsViewTest : public ::testing::Test {
protected:
    MomentsView view{nullptr};
    int loadMoreCalls = 0;
    int composeCalls = 0;

    void SetUp() override
    {
        MomentsView::Actions actions;
        actions.onLoadMore = [this] { ++loadMoreCalls; };
        actions.onCompose = [this] { ++composeCalls; };
        view.setActions(actions);
        view.resize(700, 600);
    }
};

TEST_F(MomentsViewTest, PostsAreNewestFirstAndTheCursorIsTheLastShown)
{
    const QList<MomentItem> items{post(QStringLiteral("aa"), 100), post(QStringLiteral("cc"), 300),
                                  post(QStringLiteral("bb"), 100), post(QStringLiteral("dd"), 200)};
    view.setItems(items);
    EXPECT_EQ(view.list()->postIDs(), (QStringList{"cc", "dd", "bb", "aa"}));
    const auto cursor = MomentsView::pageCursor(items);
    ASSERT_TRUE(cursor);
    EXPECT_EQ(cursor->id, QStringLiteral("aa"));
    EXPECT_FALSE(MomentsView::pageCursor({}));
}

TEST_F(MomentsViewTest, AnOlderPageIsAskedForOnceUntilTheCursorMovesOrTheUserInsists)
{
    view.loadMore(false);
    EXPECT_EQ(loadMoreCalls, 0) << "no posts, no cursor";
    view.setItems({post(QStringLiteral("bb"), 200), post(QStringLiteral("aa"), 100)});
    view.loadMore(false);
    view.loadMore(false);
    EXPECT_EQ(loadMoreCalls, 1);
    view.loadMore(true);
    EXPECT_EQ(loadMoreCalls, 2) << "the button retries the same page";

    view.setLoading(true);
    view.loadMore(true);
    view.loadMore(false);
    EXPECT_EQ(loadMoreCalls, 2) << "nothing while loading";
    view.setLoading(false);

    // An older page arrived: the cursor moved, so the next near-end report asks again.
    view.setItems({post(QStringLiteral("bb"), 200), post(QStringLiteral("aa"), 100), post(QStringLiteral("00"), 50)});
    view.loadMore(false);
    EXPECT_EQ(loadMoreCalls, 3);

    // After a return to the top, paging starts afresh even with the same oldest post.
    view.refreshToTop();
    QCoreApplication::processEvents();
    EXPECT_FALSE(view.requestedPage());
    view.loadMore(false);
    EXPECT_EQ(loadMoreCalls, 4);
}

TEST_F(MomentsViewTest, EmptyLoadingAndFooterStates)
{
    struct Case {
        bool posts;
        bool loading;
        const char* state;
        bool loadMoreButton;
        bool loadingFooter;
    };
    const Case cases[] = {
        {false, false, "empty", false, false},
        {false, true, "loading", false, false},
        {true, false, "posts", true, false},
        {true, true, "posts", false, true},
    };
    view.show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        view.setItems(c.posts ? QList<MomentItem>{post(QStringLiteral("aa"), 1)} : QList<MomentItem>{});
        view.setLoading(c.loading);
        EXPECT_EQ(view.contentState(), QString::fromLatin1(c.state));
        EXPECT_EQ(view.loadMoreButton()->isVisible(), c.loadMoreButton);
        EXPECT_EQ(view.showsLoadingFooter(), c.loadingFooter);
        EXPECT_EQ(view.refreshButton()->isEnabled(), !c.loading);
    }
    view.setItems({});
    view.setLoading(false);
    view.emptyPublishButton()->click();
    view.publishButton()->click();
    EXPECT_EQ(composeCalls, 2);
}

TEST_F(MomentsViewTest, MediaWidthFollowsThePageWidth)
{
    const std::pair<double, double> cases[] = {{700, 600}, {760, 660}, {900, 660}, {80, 0}};
    for (const auto& [page, media] : cases)
        EXPECT_EQ(MomentsView::mediaContentWidth(page), media) << page;
}

TEST_F(MomentsViewTest, APostLeavingThePageClosesItsInputButKeepsTheDraft)
{
    view.setItems({post(QStringLiteral("bb"), 200), post(QStringLiteral("aa"), 100)});
    MomentCell* cell = view.list()->cell(QStringLiteral("aa"));
    ASSERT_TRUE(cell);
    cell->startComment(nullptr);
    ASSERT_TRUE(view.list()->commentBar());
    QTest::keyClicks(view.list()->commentBar()->editor(), QStringLiteral("draft"));
    view.setItems({post(QStringLiteral("bb"), 200), post(QStringLiteral("aa"), 100)});
    EXPECT_TRUE(view.interaction().commentTarget) << "a content change alone keeps it open";
    view.setItems({post(QStringLiteral("bb"), 200)});
    EXPECT_FALSE(view.interaction().commentTarget);
    EXPECT_EQ(view.interaction().drafts.value({QStringLiteral("aa"), std::nullopt}), QStringLiteral("draft"));
}

// The comment bar of a post at the bottom edge of the page opens below what is on screen: the
// page scrolls until the bar, its send button included, is in view.
TEST_F(MomentsViewTest, ACommentBarOpenedAtTheBottomEdgeIsScrolledIntoView)
{
    QList<MomentItem> items;
    for (int i = 0; i < 8; ++i)
        items.append(post(QStringLiteral("p%1").arg(i), 100 + i));
    view.setItems(items);
    view.show();
    QCoreApplication::processEvents();
    auto* scroll = view.findChild<HoverScrollView*>();
    ASSERT_TRUE(scroll);
    // The post whose bottom edge lies just above the bottom of the page.
    const QStringList ids = view.list()->postIDs();
    QString target;
    for (const QString& id : ids) {
        const QRect row = view.list()->rowRect(id);
        const int bottom = view.list()->mapTo(scroll->widget(), row.bottomLeft()).y() - scroll->verticalScrollBar()->value();
        if (bottom <= scroll->viewport()->height())
            target = id;
    }
    ASSERT_FALSE(target.isEmpty());
    view.list()->cell(target)->startComment(nullptr);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    MomentCommentBar* bar = view.list()->commentBar();
    ASSERT_TRUE(bar);
    const QRect send(bar->sendButton()->mapTo(scroll->viewport(), QPoint(0, 0)), bar->sendButton()->size());
    EXPECT_TRUE(scroll->viewport()->rect().contains(send)) << send.y() << " of " << scroll->viewport()->height();
    EXPECT_TRUE(view.interaction().commentTarget) << "revealing the bar keeps it open";
}

// A popover opens under its anchor, centred, and stays inside its window when it fits there,
// otherwise inside the screen; it opens above only when below there is no room.
TEST(MomentPopupPlacementTest, ThePopupStaysInsideTheWindowOrElseTheScreen)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_TRUE(screen);
    const QRect room = screen->availableGeometry();
    const QSize size(200, 100);
    const QRect window(room.left() + 100, room.top(), 300, 300);
    // Centred under a 20-point anchor at x: x + 9 - 100.
    const auto centredUnder = [](int x) { return x + 9 - 100; };
    const struct {
        const char* name;
        QRect anchor;
        QRect window;
        QPoint expected;
    } cases[] = {
        {"centred under the anchor", QRect(window.left() + 140, window.top() + 20, 20, 20), window,
         QPoint(centredUnder(window.left() + 140), window.top() + 44)},
        {"kept off the window's right side", QRect(window.right() - 20, window.top() + 20, 20, 20), window,
         QPoint(window.right() + 1 - 200, window.top() + 44)},
        {"kept off the window's left side", QRect(window.left(), window.top() + 20, 20, 20), window,
         QPoint(window.left(), window.top() + 44)},
        {"above when the window ends below", QRect(window.left() + 140, window.bottom() - 30, 20, 20), window,
         QPoint(centredUnder(window.left() + 140), window.bottom() - 30 - 4 - 100)},
        {"a window narrower than the popup leaves the screen's sides", QRect(room.left() + 10, room.top() + 20, 20, 20),
         QRect(room.left(), room.top(), 150, 300), QPoint(room.left(), room.top() + 44)},
        {"no window: the screen's sides", QRect(window.right() - 20, window.top() + 20, 20, 20), QRect(),
         QPoint(centredUnder(window.right() - 20), window.top() + 44)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(momentPopupPosition(size, c.anchor, screen, 4, c.window), c.expected) << c.name;
}

// The interactions popover of the top bar, whose bell sits at the window's right side.
TEST_F(MomentsViewTest, TheActivityPopoverOpensInsideTheWindow)
{
    const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
    view.setGeometry(room.left() + 40, room.top() + 20, 520, 560);
    view.show();
    view.activityButton()->click();
    MomentActivityPopover* popover = view.activityPopover();
    ASSERT_TRUE(popover);
    // Where the popover was put: the test platform draws a frame around a popup window and
    // shifts its content by it, which a desktop does not.
    const QMargins frame = popover->windowHandle()->frameMargins();
    const QRect placed(popover->geometry().topLeft() - QPoint(frame.left(), frame.top()), popover->size());
    const QRect inside = view.geometry();
    EXPECT_TRUE(inside.contains(placed)) << "popover " << placed.x() << "," << placed.y() << " " << placed.width()
                                         << "x" << placed.height() << " in " << inside.x() << "," << inside.y() << " "
                                         << inside.width() << "x" << inside.height();
    EXPECT_GT(placed.top(), view.activityButton()->mapToGlobal(QPoint(0, 0)).y());
    popover->close();
}

// The cover's name stands beside the avatar: a name that fits is drawn whole ("bob_w" came out
// as "bob…" when its width was rounded to whole points before it was cut).
TEST(MomentsCoverHeaderTest, ANameIsCutOnlyWhenItDoesNotFit)
{
    const QFontMetrics metrics(Typography::systemFont(16, QFont::DemiBold));
    const QStringList names{QStringLiteral("bob_w"), QStringLiteral("alice"), QStringLiteral("Zoë_1"),
                            QStringLiteral("周末爬山的人"), QStringLiteral("illi_jW"), QStringLiteral("3f9a0c1d")};
    for (const QString& name : names) {
        EXPECT_EQ(MomentsCoverHeader::shownName(metrics, name, 600).toStdString(), name.toStdString());
        const QString cut = MomentsCoverHeader::shownName(metrics, name, 20);
        EXPECT_NE(cut, name);
        EXPECT_LE(metrics.horizontalAdvance(cut), 20) << cut.toStdString();
    }
}

} // namespace
} // namespace tessarin

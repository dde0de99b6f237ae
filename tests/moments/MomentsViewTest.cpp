#include "Tessarin/Design/MomentPopupPlacement.h"
#include "Tessarin/Design/TextHead.h"
#include "Tessarin/Design/Typography.h"
#include "Tessarin/Editor/MessageEditor.h"
#include "Tessarin/Moments/MomentActivityPopover.h"
#include "Tessarin/Moments/MomentCellController.h"
#include "Tessarin/Moments/MomentCellEstimator.h"
#include "Tessarin/Moments/MomentCellText.h"
#include "Tessarin/Moments/MomentCommentBar.h"
#include "Tessarin/Moments/MomentsCoverHeader.h"
#include "Tessarin/Moments/MomentsFeedList.h"
#include "Tessarin/Moments/MomentsView.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QWindow>

#include <functional>

#include "Tessarin/Design/HoverScrollView.h"
#include "tests/moments/LongComments.h"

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
    MomentsView view{nullptr, nullptr, nullptr};
    int loadMoreCalls = 0;
    int composeCalls = 0;
    int chooseCoverCalls = 0;

    void SetUp() override
    {
        MomentsView::Actions actions;
        actions.onLoadMore = [this] { ++loadMoreCalls; };
        actions.onCompose = [this] { ++composeCalls; };
        actions.onChooseCover = [this] { ++chooseCoverCalls; };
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
    cell->controller()->startComment(nullptr);
    ASSERT_TRUE(view.list()->commentBar());
    QTest::keyClicks(view.list()->commentBar()->editor(), QStringLiteral("draft"));
    view.setItems({post(QStringLiteral("bb"), 200), post(QStringLiteral("aa"), 100)});
    EXPECT_TRUE(view.interaction().commentTarget) << "a content change alone keeps it open";
    view.setItems({post(QStringLiteral("bb"), 200)});
    EXPECT_FALSE(view.interaction().commentTarget);
    EXPECT_EQ(view.interaction().drafts.value({QStringLiteral("aa"), std::nullopt}), QStringLiteral("draft"));
}

// A comment bar opening below what is on screen scrolls into view, its send button included; one
// that opens in view moves nothing. The last post's bar also makes the page taller than the scroll
// range it opened in (a real window reached the new range only after the reveal).
TEST_F(MomentsViewTest, ACommentBarOpenedOutOfSightIsScrolledIntoView)
{
    QList<MomentItem> items;
    for (int i = 0; i < 8; ++i)
        items.append(post(QStringLiteral("p%1").arg(i), 100 + i));
    view.setItems(items);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    HoverScrollView* scroll = view.scrollView();
    QScrollBar* bar = scroll->verticalScrollBar();
    const auto settle = [] {
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents();
    };
    settle();
    const QStringList ids = view.list()->postIDs();
    const auto rowInView = [&](const QString& id) {
        const QRect row = view.list()->rowRect(id);
        return QRect(view.list()->mapTo(scroll->viewport(), row.topLeft()), row.size());
    };
    // The post whose bottom edge lies just above the bottom of the page opened at the top.
    QString atBottomEdge;
    for (const QString& id : ids)
        if (rowInView(id).bottom() <= scroll->viewport()->height())
            atBottomEdge = id;
    ASSERT_FALSE(atBottomEdge.isEmpty());
    ASSERT_NE(atBottomEdge, ids.last()) << "the feed is taller than the window";
    const struct {
        const char* name;
        QString postID;
        std::function<void()> scrollTo;
        bool scrolls;
    } cases[] = {
        {"the first post, the page at its top", ids.first(), [&] { bar->setValue(0); }, false},
        {"a middle post at the top of the view", ids[3],
         [&] { bar->setValue(bar->value() + rowInView(ids[3]).top()); }, false},
        {"a post at the bottom edge", atBottomEdge, [&] { bar->setValue(0); }, true},
        {"the last post, the page at its end", ids.last(), [&] { bar->setValue(bar->maximum()); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.scrollTo();
        settle();
        const int before = bar->value();
        view.list()->cell(c.postID)->controller()->startComment(nullptr);
        settle();
        MomentCommentBar* commentBar = view.list()->commentBar();
        ASSERT_TRUE(commentBar);
        const QRect send(commentBar->sendButton()->mapTo(scroll->viewport(), QPoint(0, 0)),
                         commentBar->sendButton()->size());
        EXPECT_TRUE(scroll->viewport()->rect().contains(send)) << send.y() << " of " << scroll->viewport()->height();
        EXPECT_EQ(bar->value() != before, c.scrolls) << before << " to " << bar->value();
        EXPECT_TRUE(view.interaction().commentTarget) << "revealing the bar keeps it open";
        view.list()->cell(c.postID)->controller()->closeInteraction();
        settle();
    }
}

// A friend's post of 1,000 comments of 10,000 characters froze the page for 9 s on opening and
// for 8 s on every resize. Opening it, scrolling into its comments and resizing the window each
// lay out a few comments' worth of text, and the comments on screen end at their true heights.
TEST_F(MomentsViewTest, APostOfAThousandLongCommentsKeepsThePageLight)
{
    MomentItem item = post(QStringLiteral("aa"), 100);
    item.comments = test::longComments(1000);
    const qsizetype one = MomentCellText::commentLength(item.comments[0]);
    view.show();
    auto* scroll = view.findChild<HoverScrollView*>();
    ASSERT_TRUE(scroll);
    const auto settle = [] {
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents();
    };
    const struct {
        const char* name;
        QSize size;
        double scrolled; // how far down the page
    } steps[] = {
        {"opening", {700, 600}, 0},
        {"scrolled to the middle", {700, 600}, 0.5},
        {"a wider window", {1000, 700}, 0.5},
        {"a narrower window", {500, 600}, 0.5},
        {"near the end", {500, 600}, 0.95},
    };
    MomentCell* cell = nullptr;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        const qsizetype before = cell ? cell->laidOutCommentCharacters() : 0;
        view.resize(step.size);
        if (!cell) {
            view.setItems({item});
            cell = view.list()->cell(item.id);
            ASSERT_TRUE(cell);
        }
        settle();
        scroll->verticalScrollBar()->setValue(int(step.scrolled * scroll->verticalScrollBar()->maximum()));
        settle();
        EXPECT_LE(cell->laidOutCommentCharacters() - before, 3 * shownCharacterLimit + 12 * one);

        const QRect row = view.list()->rowRect(item.id);
        const QRect shown = view.list()->visibleRegion().boundingRect().translated(-row.topLeft());
        const MomentCellLayout layout = cell->layout(row.width());
        const int onScreen = test::expectDrawnCommentsMeasured(layout, layout, item.comments, shown);
        EXPECT_GE(onScreen, step.scrolled > 0 ? 1 : 0);
    }
}

// Scrolling up into comments drawn at guessed heights: once they are measured, the first comment
// starting on screen stays where it was drawn instead of jumping by the guess's error.
TEST_F(MomentsViewTest, CommentsMeasuredAfterAScrollUpKeepWhatIsOnScreenInPlace)
{
    MomentItem item = post(QStringLiteral("aa"), 100);
    const QString text = QStringLiteral("一条评论 with some words ").repeated(100).left(2000);
    for (int i = 0; i < 1000; ++i) {
        MomentCommentItem comment;
        comment.id = QString::number(i);
        comment.authorName = QStringLiteral("小李");
        comment.text = text.left(1000 + i % 1000);
        comment.attested = true;
        item.comments.append(comment);
    }
    view.show();
    view.setItems({item});
    auto* scroll = view.findChild<HoverScrollView*>();
    ASSERT_TRUE(scroll);
    QScrollBar* bar = scroll->verticalScrollBar();
    const auto settle = [] {
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents();
    };
    settle();
    bar->setValue(bar->maximum() * 6 / 10);
    settle();
    MomentsFeedList* list = view.list();
    const auto firstStartingOnScreen = [&]() -> std::optional<std::pair<qsizetype, int>> {
        const QRect row = list->rowRect(item.id);
        const MomentCellLayout box = list->cell(item.id)->layout(row.width());
        for (qsizetype i = 0; i < box.commentRows.size(); ++i) {
            const int y = list->mapTo(scroll->viewport(), row.topLeft() + box.commentRows[i].rect.topLeft()).y();
            if (y >= 0 && y < scroll->viewport()->height())
                return std::pair{i, y};
        }
        return std::nullopt;
    };
    for (const int up : {400, 900, 2500, 20000}) {
        SCOPED_TRACE(up);
        bar->setValue(bar->value() - up);
        const auto before = firstStartingOnScreen();
        ASSERT_TRUE(before);
        settle();
        const QRect row = list->rowRect(item.id);
        const MomentCellLayout box = list->cell(item.id)->layout(row.width());
        const int y = list->mapTo(scroll->viewport(), row.topLeft() + box.commentRows[before->first].rect.topLeft()).y();
        EXPECT_EQ(y, before->second) << "comment " << before->first;
    }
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

namespace tessarin {
namespace {

QImage coverPicture()
{
    QImage image(400, 300, QImage::Format_RGB32);
    image.fill(QColor(200, 120, 60));
    return image;
}

void clickCover(MomentsView& view)
{
    QTest::mouseClick(view.coverHeader(), Qt::LeftButton, {}, QPoint(40, 40));
}

// The header follows the page's animation; the test waits for it to land.
bool coverSettles(MomentsView& view)
{
    QElapsedTimer timer;
    timer.start();
    while (view.coverHeader()->coverHeight() != view.currentCoverHeight() && timer.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    return view.coverHeader()->coverHeight() == view.currentCoverHeight();
}

TEST_F(MomentsViewTest, TheDefaultCoverAsksForAPictureOnlyWhenTheUserMayChangeIt)
{
    view.show();
    MomentsCoverHeader* header = view.coverHeader();
    EXPECT_EQ(header->accessibleName(), QString::fromUtf8("点击更换封面"));
    EXPECT_EQ(header->accessibleDescription(), QString::fromUtf8("默认封面"));
    clickCover(view);
    EXPECT_EQ(chooseCoverCalls, 1);
    EXPECT_FALSE(view.coverExpanded()) << "the default cover never expands";

    // Someone else's page while nobody is signed in: the bare grey cover, disabled.
    view.setProfile(QStringLiteral("小王"), UserID::random());
    EXPECT_FALSE(header->isEnabled());
    EXPECT_EQ(header->accessibleName(), QString::fromUtf8("默认封面"));
    clickCover(view);
    view.toggleCover();
    EXPECT_EQ(chooseCoverCalls, 1);

    // Below the cover (where the name and avatar reach) is not the cover.
    view.setProfile(QStringLiteral("我"), std::nullopt);
    QTest::mouseClick(header, Qt::LeftButton, {}, QPoint(40, MomentsView::coverHeight + 10));
    EXPECT_EQ(chooseCoverCalls, 1);
}

TEST_F(MomentsViewTest, ACustomCoverExpandsAndCollapses)
{
    view.resize(700, 1000);
    view.show();
    MomentsCoverHeader* header = view.coverHeader();
    view.setCoverImage(coverPicture());
    EXPECT_EQ(header->accessibleName(), QString::fromUtf8("展开封面"));
    EXPECT_EQ(header->accessibleDescription(), QString::fromUtf8("自定义封面"));
    EXPECT_FALSE(header->changeCoverButton()->isVisible());

    clickCover(view);
    EXPECT_TRUE(view.coverExpanded());
    EXPECT_EQ(chooseCoverCalls, 0);
    EXPECT_EQ(header->accessibleName(), QString::fromUtf8("收起封面"));
    EXPECT_TRUE((view.focusWidget() == header));
    EXPECT_FALSE(view.topBar()->isVisible());
    ASSERT_TRUE(coverSettles(view));
    EXPECT_EQ(header->coverHeight(), 820);
    EXPECT_TRUE(header->changeCoverButton()->isVisible());
    header->changeCoverButton()->click();
    EXPECT_EQ(chooseCoverCalls, 1);

    clickCover(view);
    EXPECT_FALSE(view.coverExpanded());
    EXPECT_EQ(header->accessibleName(), QString::fromUtf8("展开封面"));
    EXPECT_FALSE((view.focusWidget() == header));
    EXPECT_TRUE(view.topBar()->isVisible());
    EXPECT_FALSE(header->changeCoverButton()->isVisible());
    ASSERT_TRUE(coverSettles(view));
    EXPECT_EQ(header->coverHeight(), MomentsView::coverHeight);
}

TEST_F(MomentsViewTest, EscapeANewCoverOrANewUserCollapseTheCover)
{
    view.show();
    view.setCoverImage(coverPicture());
    const std::function<void()> collapsers[] = {
        [&] { QTest::keyClick(&view, Qt::Key_Escape); },
        [&] { view.setCoverImage(coverPicture()); },
        [&] { view.setProfile(QStringLiteral("我"), UserID::random()); },
    };
    for (const auto& collapse : collapsers) {
        view.setProfile(QStringLiteral("我"), std::nullopt);
        view.toggleCover();
        ASSERT_TRUE(view.coverExpanded());
        collapse();
        EXPECT_FALSE(view.coverExpanded());
        EXPECT_FALSE((view.focusWidget() == view.coverHeader()));
    }
    // Escape on a collapsed cover leaves it as it is.
    QTest::keyClick(&view, Qt::Key_Escape);
    EXPECT_FALSE(view.coverExpanded());

    // Someone else's expanded cover offers no change.
    view.toggleCover();
    ASSERT_TRUE(view.coverExpanded());
    EXPECT_FALSE(view.coverHeader()->changeCoverButton()->isVisible());
}

TEST_F(MomentsViewTest, TheTopBarTurnsSolidOnceTheCoverHasScrolledUnderIt)
{
    QList<MomentItem> items;
    for (int i = 0; i < 30; ++i)
        items.append(post(QStringLiteral("p%1").arg(i, 2, 10, QLatin1Char('0')), 100 + i));
    view.setItems(items);
    view.resize(700, 1000);
    view.show();
    QScrollBar* bar = view.scrollView()->verticalScrollBar();
    struct Case {
        int offset;
        bool clear;
    };
    for (const Case& c : {Case{202, true}, Case{203, false}, Case{100, true}}) {
        bar->setValue(c.offset);
        EXPECT_EQ(view.headerButtonsVisible(), c.clear) << c.offset;
    }
    // Expanded on a page 1000 points high, the cover is 820 high and the switch comes at 768.
    EXPECT_EQ(MomentsView::coverHeightFor(true, 1000), 820);
    EXPECT_EQ(MomentsView::coverHeightFor(true, 200), MomentsView::coverHeight);
    view.setCoverImage(coverPicture());
    view.toggleCover();
    ASSERT_TRUE(coverSettles(view));
    for (const Case& c : {Case{767, true}, Case{768, false}}) {
        bar->setValue(c.offset);
        EXPECT_EQ(view.headerButtonsVisible(), c.clear) << c.offset;
    }
}

// A refresh that brings new posts while a person reads down the feed leaves the post they read
// where it was on screen (it moved down by the new posts' height); at the top of the feed the
// new posts come in above and the page stays at its top.
TEST_F(MomentsViewTest, NewPostsKeepThePostReadInPlaceAndComeInAtTheTop)
{
    QList<MomentItem> items;
    for (int i = 0; i < 30; ++i)
        items.append(post(QStringLiteral("p%1").arg(i, 2, 10, QLatin1Char('0')), 100 - i));
    view.setItems(items);
    view.resize(700, 1000);
    view.show();
    QCoreApplication::processEvents();
    QScrollBar* bar = view.scrollView()->verticalScrollBar();
    MomentsFeedList* list = view.list();
    QWidget* viewport = view.scrollView()->viewport();
    const auto topOnScreen = [&](const QString& id) { return list->mapTo(viewport, list->rowRect(id).topLeft()).y(); };
    const auto readAt = [&] {
        for (const QString& id : list->postIDs())
            if (topOnScreen(id) + list->rowRect(id).height() > 0)
                return id;
        return QString();
    };
    bar->setValue(bar->maximum() / 2);
    QCoreApplication::processEvents();
    const QString read = readAt();
    ASSERT_FALSE(read.isEmpty());
    const int readTop = topOnScreen(read);
    items.prepend(post(QStringLiteral("n1"), 200));
    items.prepend(post(QStringLiteral("n2"), 201));
    view.setItems(items);
    QCoreApplication::processEvents();
    EXPECT_EQ(topOnScreen(read), readTop);

    bar->setValue(0);
    QCoreApplication::processEvents();
    items.prepend(post(QStringLiteral("n3"), 202));
    view.setItems(items);
    QCoreApplication::processEvents();
    EXPECT_EQ(bar->value(), 0);
    EXPECT_LT(topOnScreen(QStringLiteral("n3")), topOnScreen(QStringLiteral("n2")));
    EXPECT_LT(topOnScreen(QStringLiteral("n3")), viewport->height());
}

// A feed of many posts of every shape: opened, scrolled far down, scrolled back up into rows
// that were only estimated, narrowed and widened, the rows near the view are as tall as their
// laid-out cells (an estimated height cut a post's text or left a gap under it), rows far from
// the view are not laid out at all, and the post at the top of the view stays where it was on
// screen when the rows above it take their real heights.
TEST_F(MomentsViewTest, RowsInViewTakeTheirCellsHeightsAndThePostReadStaysInPlace)
{
    const QString words[] = {QStringLiteral("今天天气不错，出去走了走。"), QStringLiteral("a wonderfully long word here "),
                             QStringLiteral("🙂🙂 "), QStringLiteral("\n")};
    QList<MomentItem> items;
    for (int i = 0; i < 200; ++i) {
        MomentItem item = post(QStringLiteral("p%1").arg(i, 3, 10, QLatin1Char('0')), 1000 + i);
        item.text.clear();
        for (int n = 0; n < (i * 7) % 23; ++n)
            item.text += words[(i + n) % 4];
        for (int n = 0; n < i % 10; ++n)
            item.imagePaths.append(QUrl::fromLocalFile(QStringLiteral("/nonexistent/%1-%2.jpg").arg(i).arg(n)));
        for (int n = 0; n < i % 4; ++n)
            item.likes.append(QStringLiteral("朋友 %1").arg(n));
        for (int n = 0; n < i % 3; ++n) {
            MomentCommentItem comment;
            comment.id = QString::number(n);
            comment.authorName = QStringLiteral("小李");
            comment.text = words[n % 4].repeated(1 + i % 5);
            comment.attested = n % 2 == 0;
            item.comments.append(comment);
        }
        items.append(item);
    }
    view.setItems(items);
    view.show();
    auto* scroll = view.findChild<HoverScrollView*>();
    ASSERT_TRUE(scroll);
    QScrollBar* bar = scroll->verticalScrollBar();
    MomentsFeedList* list = view.list();
    const auto inView = [&] {
        const QRect shown(list->mapFrom(scroll->viewport(), QPoint(0, 0)), scroll->viewport()->size());
        QStringList ids;
        for (const QString& id : list->postIDs())
            if (list->rowRect(id).intersects(shown))
                ids.append(id);
        return ids;
    };
    const auto topOnScreen = [&](const QString& id) { return list->mapTo(scroll->viewport(), list->rowRect(id).topLeft()).y(); };
    const auto laidOut = [&] {
        const QStringList ids = list->postIDs();
        return std::count_if(ids.cbegin(), ids.cend(), [&](const QString& id) { return list->isRowLaidOut(id); });
    };
    const auto expectWhole = [&](const char* when) {
        SCOPED_TRACE(when);
        QCoreApplication::processEvents();
        const QStringList shown = inView();
        ASSERT_FALSE(shown.isEmpty());
        for (const QString& id : shown) {
            const QRect row = list->rowRect(id);
            EXPECT_TRUE(list->isRowLaidOut(id)) << id.toStdString();
            EXPECT_EQ(row.height(), list->cell(id)->layout(row.width()).height) << id.toStdString();
        }
        const QStringList ids = list->postIDs();
        for (qsizetype i = 1; i < ids.size(); ++i)
            ASSERT_EQ(list->rowRect(ids[i]).top(), list->rowRect(ids[i - 1]).bottom() + 1) << "a gap or an overlap";
        EXPECT_EQ(list->height(), list->rowRect(ids.last()).bottom() + 1);
    };
    const auto firstLaidOutInView = [&] {
        for (const QString& id : inView())
            if (list->isRowLaidOut(id))
                return id;
        return QString();
    };

    expectWhole("opened");
    EXPECT_EQ(bar->value(), 0);
    EXPECT_LT(laidOut(), 30) << "rows far from the view were laid out";

    bar->setValue(bar->maximum() / 2);
    expectWhole("scrolled to the middle");
    for (const int up : {400, 1500, 900}) {
        SCOPED_TRACE(up);
        // The post read once the view has moved: the first one in it that was laid out already,
        // else (far from anything laid out) the first one in it.
        const int viewTop = list->mapFrom(scroll->viewport(), QPoint(0, 0)).y() - up;
        const QRect next(0, viewTop, list->width(), scroll->viewport()->height());
        QString read;
        for (const QString& id : list->postIDs())
            if (list->rowRect(id).intersects(next) && (read.isEmpty() || (list->isRowLaidOut(id) && !list->isRowLaidOut(read))))
                read = id;
        ASSERT_FALSE(read.isEmpty());
        const int expected = list->rowRect(read).top() - viewTop;
        bar->setValue(bar->value() - up);
        expectWhole("scrolled up into estimated rows");
        EXPECT_EQ(topOnScreen(read), expected) << "the post read moved";
    }
    EXPECT_LT(laidOut(), 80);

    for (const int width : {520, 700}) {
        SCOPED_TRACE(width);
        const QString read = firstLaidOutInView();
        ASSERT_FALSE(read.isEmpty());
        const int before = topOnScreen(read);
        view.resize(width, 600);
        expectWhole("a new width");
        EXPECT_EQ(topOnScreen(read), before) << "the post read moved";
    }

    // Posts far down, only estimated, are brought to the top under the bar.
    for (const int far : {120, 150, 180, 195}) {
        SCOPED_TRACE(far);
        const QString id = list->postIDs().at(far);
        ASSERT_FALSE(list->isRowLaidOut(id));
        view.setActivityScrollRequest(MomentFeedScrollRequest{QUuid::createUuid(), id});
        expectWhole("an activity's post located");
        EXPECT_EQ(topOnScreen(id), MomentsView::topBarHeight);
    }

    // A taller window shows rows that were below the view.
    bar->setValue(bar->maximum() / 3);
    expectWhole("scrolled to a third");
    view.resize(view.width(), 900);
    expectWhole("a taller window");

    // Under the expanded cover only the first posts are near the view; collapsed, the cover
    // brings more into it without a scroll.
    view.setCoverImage(coverPicture());
    clickCover(view);
    ASSERT_TRUE(coverSettles(view));
    view.resize(520, 1000);
    expectWhole("a new width under the expanded cover");
    clickCover(view);
    ASSERT_TRUE(coverSettles(view));
    expectWhole("the cover collapsed");

    // The fixture is only worth something where estimates are wrong.
    const MomentCellEstimator estimator;
    int misestimated = 0;
    for (const QString& id : list->postIDs())
        misestimated += list->cell(id)->estimatedHeight(list->width(), estimator) != list->cell(id)->layout(list->width()).height;
    EXPECT_GT(misestimated, 50);
}

} // namespace
} // namespace tessarin

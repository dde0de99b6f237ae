#include "Tessarin/Chat/Composer/MessageEditor.h"
#include "Tessarin/Design/Typography.h"
#include "Tessarin/Moments/MomentCommentBar.h"
#include "Tessarin/Moments/MomentsCoverHeader.h"
#include "Tessarin/Moments/MomentsFeedList.h"
#include "Tessarin/Moments/MomentsView.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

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

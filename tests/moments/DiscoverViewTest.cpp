#include "Tessarin/Moments/DiscoverMomentsRow.h"
#include "Tessarin/Moments/Composer/MomentComposerFlow.h"
#include "Tessarin/Moments/DiscoverView.h"
#include "Tessarin/Moments/MomentsFeedList.h"
#include "Tessarin/Moments/MomentsView.h"
#include "Tessarin/Shell/CompactBackButton.h"
#include "Tessarin/Shell/RootView.h"
#include "Tessarin/Shell/SectionState.h"
#include "tests/model/MomentsFixture.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QToolButton>

namespace tessarin::test {
namespace {

class DiscoverViewTest : public MomentsFixture {
protected:
    void TearDown() override
    {
        discover.reset();
        MomentsFixture::TearDown();
    }
    void makeDiscover()
    {
        discover = std::make_unique<DiscoverView>(model.get(), &state);
        discover->resize(1000, 700);
        discover->show();
    }
    MomentCell* cell(const PostID& postID) { return discover->feed()->list()->cell(postID.hex()); }
    bool called(const QString& line)
    {
        return waitUntil([&] { return session().calls.contains(line); });
    }

    SectionState state;
    std::unique_ptr<DiscoverView> discover;
};

TEST_F(DiscoverViewTest, TheFeedShowsTheModelsPostsAndALikeReachesTheModel)
{
    const UserID friendID = contact(QStringLiteral("wang"));
    const MomentPostRecord older = post(friendID, 1'000);
    const MomentPostRecord newer = post(me(), 2'000);
    makeDiscover();
    // Coming on screen refreshes the feed through the model.
    ASSERT_TRUE(waitUntil([&] { return session().calls.size() > 0 && session().calls.first().startsWith(QStringLiteral("timeline")); }));
    ASSERT_TRUE(waitUntil([&] { return discover->feed()->list()->postIDs().size() == 2; }));
    EXPECT_EQ(discover->feed()->list()->postIDs(), (QStringList{newer.postID.hex(), older.postID.hex()}));

    MomentCell* friendPost = cell(older.postID);
    ASSERT_TRUE(friendPost);
    friendPost->toggleActions();
    friendPost->like();
    EXPECT_TRUE(called(QStringLiteral("like %1 1").arg(older.postID.hex())));
    EXPECT_FALSE(discover->feed()->interaction().openPostID);
}

TEST_F(DiscoverViewTest, TheFeedOffersNoDeletionButItsDeleteActionReachesTheModel)
{
    const MomentPostRecord own = post(me(), 2'000);
    makeDiscover();
    ASSERT_TRUE(waitUntil([&] { return cell(own.postID) != nullptr; }));
    MomentCell* ownPost = cell(own.postID);
    EXPECT_FALSE(ownPost->showsDeleteControl()) << "owners delete from their own moments, not the feed";

    // The page's deletion callback is wired to the model all the same.
    session().effects.insert(QStringLiteral("deletePost"), [&] { store().removeMomentPost(own.postID); });
    ownPost->setAllowsOwnerDeletion(true);
    ownPost->deletePost();
    EXPECT_TRUE(called(QStringLiteral("deletePost ") + own.postID.hex()));
    EXPECT_TRUE(waitUntil([&] { return discover->feed()->list()->postIDs().isEmpty(); }));
}

TEST_F(DiscoverViewTest, CompactLayoutShowsOneColumnAndTheMomentsRowLeadsToTheFeed)
{
    state.compact = true;
    makeDiscover();
    EXPECT_TRUE(discover->feed()->isVisible());
    EXPECT_FALSE(discover->entryColumn()->isVisible());
    ASSERT_TRUE(discover->feed()->backButton()->isVisible());
    discover->feed()->backButton()->click();
    EXPECT_TRUE(discover->entryColumn()->isVisible());
    EXPECT_FALSE(discover->feed()->isVisible());
    discover->momentsRow()->click();
    EXPECT_TRUE(discover->feed()->isVisible());

    // A navigation reset returns to the entry column; in the regular layout it changes nothing.
    ++state.compactNavigationReset;
    discover->refresh();
    EXPECT_TRUE(discover->entryColumn()->isVisible());
    state.compact = false;
    ++state.compactNavigationReset;
    discover->refresh();
    EXPECT_TRUE(discover->entryColumn()->isVisible());
    EXPECT_TRUE(discover->feed()->isVisible());
    EXPECT_FALSE(discover->feed()->backButton()->isVisible());
}

TEST_F(DiscoverViewTest, ThePostButtonReopensTheComposerWithTheDraftAndClosesTheFeedsMenu)
{
    const MomentPostRecord own = post(me(), 2'000);
    makeDiscover();
    ASSERT_TRUE(waitUntil([&] { return cell(own.postID) != nullptr; }));
    cell(own.postID)->toggleActions();
    discover->composer()->setDraft(QStringLiteral("写到一半"));
    discover->feed()->publishButton()->click();
    EXPECT_TRUE(discover->composer()->composing());
    ASSERT_TRUE(discover->composer()->sheet());
    EXPECT_FALSE(discover->feed()->interaction().openPostID);
    discover->composer()->keepDraft();
}

TEST_F(DiscoverViewTest, TheRootViewBuildsTheDiscoverSection)
{
    RootView root(model.get(), nullptr);
    root.resize(1000, 720);
    root.show();
    registerReady();
    root.setSection(RootSection::discover);
    EXPECT_TRUE(qobject_cast<DiscoverView*>(root.sections()->host(QStringLiteral("discover"))));
}

} // namespace
} // namespace tessarin::test

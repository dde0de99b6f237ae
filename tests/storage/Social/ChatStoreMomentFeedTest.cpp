// The viewed state behind the new-posts hint.
#include "tests/storage/Social/MomentsFixture.h"

#include <gtest/gtest.h>

using namespace tessarin;

namespace {

// Checks which post the hint would point to after posts are stored, refreshed and marked as
// viewed. Tracking must be initialised before a refresh, and each test compares the latest
// unviewed post by its id.
class ChatStoreMomentFeedTest : public tessarin::test::MomentsFixture {
protected:
    static constexpr qint64 kEnabledAt = 1000;
    std::optional<PostID> unseen()
    {
        const auto p = store->fetchLatestUnviewedMomentPost(me);
        return p ? std::optional(p->postID) : std::nullopt;
    }
};

} // namespace

TEST_F(ChatStoreMomentFeedTest, OnlyVerifiedPostsBySomebodyElseSinceTrackingStartedAreNew)
{
    // Its time of 2000 is later than kEnabledAt, so being stored before initialisation is what
    // keeps it out.
    const auto before = post(friendA, 2000); // stored before tracking: never new
    EXPECT_THROW(store->refreshMomentFeed(me), ChatStore::MomentFeedError);
    EXPECT_FALSE(unseen().has_value());

    store->initializeMomentFeed(kEnabledAt);
    store->initializeMomentFeed(kEnabledAt + 500); // changes nothing
    post(me, 3000);                                // own post
    post(friendA, kEnabledAt - 1);                 // arrived late, created before tracking
    const auto unverified = post(friendB, 2500, false);
    store->refreshMomentFeed(me);
    store->refreshMomentFeed(me);
    EXPECT_FALSE(unseen().has_value());

    // The two refreshes above must not have settled this post as old: once saved as verified, it
    // becomes new at the next refresh.
    store->saveMomentPost([&] {
        auto p = unverified;
        p.sigVerified = true;
        return p;
    }());
    store->refreshMomentFeed(me);
    EXPECT_EQ(unseen(), unverified.postID);
    (void)before;

    // enabledAt stayed at the first initialisation: a post created at it counts.
    const auto atStart = post(friendB, kEnabledAt);
    // The post at 2500 is newer and would hide the one at 1000, so it has to be viewed first.
    store->markMomentPostsViewed({unverified.postID});
    store->refreshMomentFeed(me);
    EXPECT_EQ(unseen(), atStart.postID);
}

TEST_F(ChatStoreMomentFeedTest, EqualTimesPreferTheLargerPostIDAndMarkingIsChunkedAndIdempotent)
{
    store->initializeMomentFeed(kEnabledAt);
    const auto a = post(friendA, 5000);
    const auto b = post(friendB, 5000);
    store->refreshMomentFeed(me);
    const auto larger = std::max(a.postID, b.postID);
    const auto smaller = std::min(a.postID, b.postID);
    EXPECT_EQ(unseen(), larger);

    // 1,200 ids, most of them not stored, the stored one repeated: three statements, one effect.
    std::vector<PostID> ids(1199);
    for (auto& id : ids)
        id = PostID::random();
    // The stored id comes last, so it is marked only if the whole list is worked through.
    ids.push_back(larger);
    ids.push_back(larger);
    store->markMomentPostsViewed(ids);
    EXPECT_EQ(unseen(), smaller);
    store->markMomentPostsViewed({smaller});
    EXPECT_FALSE(unseen().has_value());

    store->close();
    // An empty list returns without needing the open database, while one id is enough to throw.
    store->markMomentPostsViewed({});
    EXPECT_THROW(store->markMomentPostsViewed({smaller}), StoreError);
}

TEST_F(ChatStoreMomentFeedTest, MarkingIgnoresUnverifiedPostsAndViewedRowsGoWithTheirPost)
{
    store->initializeMomentFeed(kEnabledAt);
    const auto unverified = post(friendA, 5000, false);
    // Marking must not leave a viewed row for an unverified post, or the post could not become new
    // after verification.
    store->markMomentPostsViewed({unverified.postID});
    EXPECT_EQ(rawConnection()->fetchValue<qint64>("SELECT COUNT(*) FROM momentFeedPost"), 0);

    const auto p = post(friendB, 6000);
    store->refreshMomentFeed(me);
    // The post is the one thing removed here; its row in momentFeedPost has to go along with it.
    store->removeMomentPost(p.postID);
    EXPECT_EQ(rawConnection()->fetchValue<qint64>("SELECT COUNT(*) FROM momentFeedPost"), 0);
}

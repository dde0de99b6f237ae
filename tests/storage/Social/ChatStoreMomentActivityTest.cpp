// Comments and likes that concern the user: eligibility, read state and withdrawal.
#include "tests/storage/Social/MomentsFixture.h"

#include <gtest/gtest.h>

using namespace tessarin;

namespace {

// Runs the activity list through one cycle: a test writes posts, comments and likes, refreshes for
// the user, then reads the events back. Tracking has to be initialised first, because a refresh
// throws before that. Expected ids are rebuilt from the source rows, so a test compares exact
// events and their order, not just how many there are.
class ChatStoreMomentActivityTest : public tessarin::test::MomentsFixture {
protected:
    static constexpr qint64 kEnabledAt = 1000;

    // The ids of the shown events, in list order.
    std::vector<QString> shown()
    {
        // Refreshes on each call, so writes made since the last refresh are taken in before the
        // list is read.
        store->refreshMomentActivity(me);
        std::vector<QString> ids;
        for (const auto& event : store->fetchMomentActivity())
            ids.push_back(event.id);
        return ids;
    }
    static QString likeID(const MomentLikeRecord& l)
    {
        // A like's event id carries its time, so the same person liking the same post at another
        // time makes a different event. A comment's event uses the comment id alone.
        return QStringLiteral("like:%1:%2:%3").arg(l.postID.hex(), l.likerUserID.hex(), QString::number(l.createdAt));
    }
};

} // namespace

TEST_F(ChatStoreMomentActivityTest, InteractionsPresentAtInitialisationAreNeverShown)
{
    const auto mine = post(me, 500);
    // Both times lie after kEnabledAt, so the time check alone would let these through. They stay
    // hidden because they were stored before initialisation.
    comment(mine, friendA, 2000);
    like(mine, friendB, 2001);
    EXPECT_THROW(store->refreshMomentActivity(me), ChatStore::MomentActivityError);

    store->initializeMomentActivity(kEnabledAt);
    store->initializeMomentActivity(kEnabledAt + 10'000); // changes nothing
    EXPECT_TRUE(shown().empty());
    EXPECT_TRUE(shown().empty());

    // Had the second initialisation moved the start to 11000, this comment at 3000 would be too
    // early and missing from the list.
    const auto fresh = comment(mine, friendA, 3000);
    EXPECT_EQ(shown(), std::vector{fresh.commentID.hex()});
}

TEST_F(ChatStoreMomentActivityTest, EligibilityFollowsAuthorshipParticipationTimeAndVerification)
{
    store->initializeMomentActivity(kEnabledAt);
    const auto mine = post(me, 1500);
    const auto theirs = post(friendA, 1500);
    const auto unverifiedPost = post(friendA, 1500, false);

    const auto onMine = comment(mine, friendA, 2000);
    const auto ownComment = comment(mine, me, 2001);
    // Stored after initialisation but created at 999, one below the start, so here the creation
    // time is what rules it out.
    const auto beforeTracking = comment(mine, friendB, kEnabledAt - 1);
    const auto unverifiedComment = comment(mine, friendB, 2002, false);
    const auto likeOnMine = like(mine, friendB, 2003);
    comment(unverifiedPost, friendB, 2004);

    const auto beforeJoining = comment(theirs, friendB, 2100);
    // The user's own like at 2200 makes them a participant in friendA's post. The comment at 2100
    // came before it and stays out; the events at 2300 and 2400 count.
    const auto joined = like(theirs, me, 2200);
    const auto afterJoining = comment(theirs, friendB, 2300, true, std::nullopt, QStringLiteral("after"));
    const auto likeAfterJoining = like(theirs, friendB, 2400);

    // Newest first by creation time: 2400, 2300, 2003, 2000.
    EXPECT_EQ(shown(), (std::vector{likeID(likeAfterJoining), afterJoining.commentID.hex(), likeID(likeOnMine),
                                    onMine.commentID.hex()}));
    const auto events = store->fetchMomentActivity();
    EXPECT_EQ(events[1].text, QStringLiteral("after"));
    EXPECT_FALSE(events[0].text.has_value());
    EXPECT_FALSE(events[0].isRead);
    EXPECT_EQ(store->countUnreadMomentActivity(), 4);
    (void)ownComment, (void)beforeTracking, (void)unverifiedComment, (void)beforeJoining, (void)joined;
}

TEST_F(ChatStoreMomentActivityTest, DeletedCommentAndRetimedLikeAreWithdrawn)
{
    store->initializeMomentActivity(kEnabledAt);
    const auto mine = post(me, 1500);
    const auto gone = comment(mine, friendA, 2000);
    const auto changed = comment(mine, friendB, 2001);
    const auto oldLike = like(mine, friendA, 2002);
    EXPECT_EQ(shown().size(), 3u);

    store->deleteMomentComment(gone.commentID, mine.postID); // the trigger withdraws it at once
    auto retimedComment = changed;
    retimedComment.createdAt = 2005; // the stored comment no longer matches its event
    store->saveMomentComment(retimedComment);
    // Replaces friendA's like of 2002 with one of 2010, which withdraws the old event and adds a
    // new unread one.
    store->replaceMomentLikes(mine.postID, {{mine.postID, friendA, 2010}});

    const MomentLikeRecord newLike{mine.postID, friendA, 2010};
    EXPECT_EQ(shown(), std::vector{likeID(newLike)});
    EXPECT_EQ(store->countUnreadMomentActivity(), 1);
    // Withdrawn events stay in the table as read, without text and not notifiable. The three are
    // the deleted comment, the retimed comment and the old like.
    const auto withdrawn = rawConnection()->fetchValue<qint64>(
        "SELECT COUNT(*) FROM momentActivityEvent WHERE isNotifiable = 0 AND isRead = 1 AND text IS NULL");
    EXPECT_EQ(withdrawn, 3);
    (void)oldLike;
}

TEST_F(ChatStoreMomentActivityTest, ListCapsAtOneHundredUnreadFirstAndReadMarksSurviveRefreshes)
{
    store->initializeMomentActivity(kEnabledAt);
    const auto first = post(me, 1500);
    const auto second = post(me, 1500);
    // Makes 150 events, 75 for each post with times 2000 to 2074, which is more than the list
    // returns.
    for (int i = 0; i < 75; ++i) {
        comment(first, friendA, 2000 + i);
        comment(second, friendB, 2000 + i);
    }
    store->refreshMomentActivity(me);
    store->markMomentPostActivityRead(first.postID);
    EXPECT_EQ(store->countUnreadMomentActivity(), 75);

    const auto events = store->fetchMomentActivity();
    ASSERT_EQ(events.size(), 100u);
    // The 75 unread events fill the front, from 2074 down to 2000. The other 25 places go to read
    // events of the first post, starting again at 2074.
    for (std::size_t i = 0; i < 75; ++i) {
        EXPECT_FALSE(events[i].isRead);
        EXPECT_EQ(events[i].postID, second.postID);
        EXPECT_EQ(events[i].createdAt, 2074 - qint64(i));
    }
    EXPECT_TRUE(events[75].isRead);
    EXPECT_EQ(events[75].createdAt, 2074);

    // The source comments are still there, so this refresh meets them again and must not turn
    // their events back to unread.
    store->refreshMomentActivity(me);
    EXPECT_EQ(store->countUnreadMomentActivity(), 75);
    store->markAllMomentActivityRead();
    EXPECT_EQ(store->countUnreadMomentActivity(), 0);
}

TEST_F(ChatStoreMomentActivityTest, DirectCountTakesOwnPostsAndRepliesToOwnComments)
{
    store->initializeMomentActivity(kEnabledAt);
    const auto mine = post(me, 1500);
    const auto theirs = post(friendA, 1500);
    comment(mine, friendA, 2000);
    // This comment makes the user a participant from 2100 on and is also the parent that the reply
    // below points to.
    const auto myComment = comment(theirs, me, 2100);
    comment(theirs, friendB, 2200, true, myComment.commentID); // a reply to me
    comment(theirs, friendB, 2300);                            // after I joined, not to me
    like(theirs, friendB, 2400);
    store->refreshMomentActivity(me);

    EXPECT_EQ(store->countUnreadMomentActivity(), 4);
    // The four unread events are those at 2000, 2200, 2300 and 2400. Direct ones are the comment
    // on the user's post and the reply at 2200.
    EXPECT_EQ(store->countDirectUnreadMomentActivity(me), 2);
    store->markMomentPostActivityRead(mine.postID);
    EXPECT_EQ(store->countDirectUnreadMomentActivity(me), 1);
}

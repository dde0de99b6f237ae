// Involved posts, feed positions, media rows across downloads, and the comment cache.
#include "tests/storage/Social/MomentsFixture.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace tessarin;

namespace {

// Covers what the store keeps and drops when posts, media and comments are fetched again. Tests
// save records, repeat a save or a reconciliation with changed input, and compare the stored rows
// with the expected ones.
class ChatStoreMomentMediaTest : public tessarin::test::MomentsFixture {
protected:
    // Builds a record under a new random blob id without saving it. The test has to call
    // saveMomentAttachment itself, after its post exists.
    MomentAttachmentRecord medium(const PostID& postID, qint64 state = MomentAttachmentRecord::notLoaded,
                                  std::optional<QString> path = std::nullopt)
    {
        return {BlobID::random(), postID, 0, std::move(path), state, 640, 480};
    }
};

} // namespace

TEST_F(ChatStoreMomentMediaTest, FeedPositionCountsNewerPostsWithTiesByLargerID)
{
    const auto oldest = post(friendA, 100, false); // unverified posts count too
    const auto a = post(friendA, 200);
    const auto b = post(friendB, 200);
    const auto newest = post(friendB, 300);
    // The ids are random, so which post wins the tie at 200 differs from run to run. Naming the
    // larger id first keeps the expected positions fixed. The reference keeps the temporary pair
    // alive until the end of the test.
    const auto& [first, second] = a.postID > b.postID ? std::pair{a, b} : std::pair{b, a};

    // Positions start at 1, being the number of posts ahead plus one: none for the post at 300,
    // three for the one at 100.
    EXPECT_EQ(store->fetchMomentPostFeedPosition(newest.postID), 1);
    EXPECT_EQ(store->fetchMomentPostFeedPosition(first.postID), 2);
    EXPECT_EQ(store->fetchMomentPostFeedPosition(second.postID), 3);
    EXPECT_EQ(store->fetchMomentPostFeedPosition(oldest.postID), 4);
    EXPECT_FALSE(store->fetchMomentPostFeedPosition(PostID::random()).has_value());
}

TEST_F(ChatStoreMomentMediaTest, InvolvedPostsAreVerifiedOnesTheUserWroteCommentedOnOrLiked)
{
    const auto own = post(me, 100);
    const auto commented = post(friendA, 200);
    const auto liked = post(friendA, 300);
    const auto onlyUnverifiedComment = post(friendA, 400);
    const auto unverified = post(friendA, 500, false);
    const auto unrelated = post(friendB, 600);
    post(me, 700, false);
    comment(commented, me, 210);
    like(liked, me, 310);
    comment(onlyUnverifiedComment, me, 410, false);
    like(unverified, me, 510);
    comment(unrelated, friendA, 610);

    // The result runs from the newest post to the oldest: 300, 200, 100. An unverified comment by
    // the user does not involve them, an unverified post stays out even if liked or their own, and
    // a comment by friendA on another post says nothing about the user.
    EXPECT_EQ(store->fetchInvolvedMomentPostIDs(me), (std::vector{liked.postID, commented.postID, own.postID}));
}

TEST_F(ChatStoreMomentMediaTest, SavingAMediumAgainKeepsWhatIsOnDiskOrBeingFetched)
{
    const auto p = post(friendA, 100);
    const auto other = post(friendA, 200);
    struct Case {
        const char* name;
        MomentAttachmentRecord stored;
        // Takes the stored record by value, so a case can change its copy freely while the stored
        // one stays available for the expectation.
        std::function<MomentAttachmentRecord(MomentAttachmentRecord)> resave;
        std::function<MomentAttachmentRecord(const MomentAttachmentRecord&, const MomentAttachmentRecord&)> expected;
    };
    const Case cases[] = {
        {"fetched again without a path keeps path, state and sizes, takes the new position",
         medium(p.postID, MomentAttachmentRecord::present, QStringLiteral("m/1.jpg")),
         [](MomentAttachmentRecord r) {
             r.localPath.reset();
             r.state = MomentAttachmentRecord::notLoaded;
             // A missing width must not erase the stored 640, whereas the given height of 999
             // replaces 480. The row ends up as 640 by 999 at position 3.
             r.w.reset();
             r.h = 999;
             r.idx = 3;
             return r;
         },
         [](const MomentAttachmentRecord& stored, const MomentAttachmentRecord&) {
             MomentAttachmentRecord r = stored;
             r.h = 999;
             r.idx = 3;
             return r;
         }},
        {"a new path replaces path and state",
         medium(p.postID, MomentAttachmentRecord::downloading),
         [](MomentAttachmentRecord r) {
             r.localPath = QStringLiteral("m/2.jpg");
             r.state = MomentAttachmentRecord::present;
             return r;
         },
         [](const MomentAttachmentRecord&, const MomentAttachmentRecord& saved) { return saved; }},
        {"a blob now stored for another post is saved as given",
         medium(p.postID, MomentAttachmentRecord::present, QStringLiteral("m/3.jpg")),
         [&](MomentAttachmentRecord r) {
             // Stored path and state are kept only while the blob belongs to the same post. Under
             // another post the record is taken as it comes, without a path and not loaded.
             r.postID = other.postID;
             r.localPath.reset();
             r.state = MomentAttachmentRecord::notLoaded;
             return r;
         },
         [](const MomentAttachmentRecord&, const MomentAttachmentRecord& saved) { return saved; }},
    };
    for (const Case& c : cases) {
        store->saveMomentAttachment(c.stored);
        const MomentAttachmentRecord again = c.resave(c.stored);
        store->saveMomentAttachment(again);
        EXPECT_EQ(store->fetchMomentAttachment(c.stored.blobID), c.expected(c.stored, again)) << c.name;
    }
}

TEST_F(ChatStoreMomentMediaTest, DownloadStatesMoveAndFinalStatesAreNotFetchedAgain)
{
    const auto p = post(friendA, 100);
    std::vector<MomentAttachmentRecord> media;
    for (qint64 state = 0; state <= 4; ++state) {
        MomentAttachmentRecord m = medium(p.postID, state, QStringLiteral("m/%1").arg(state));
        // Positions run against the states, so state 4 gets position 0. Sorting by position is
        // then distinguishable from the order in which the rows were saved.
        m.idx = 4 - state;
        store->saveMomentAttachment(m);
        media.push_back(m);
    }
    std::vector<qint64> states;
    for (const auto& m : store->fetchMomentAttachmentsToDownload(10))
        states.push_back(m.state);
    // Sorted because this check is about which states are offered, not their order. States 2 and 4
    // are left out.
    std::sort(states.begin(), states.end());
    EXPECT_EQ(states, (std::vector<qint64>{0, 1, 3}));
    EXPECT_EQ(store->fetchMomentAttachmentsToDownload(2).size(), 2u);
    // A negative limit lists nothing (SQLite would read it as no limit).
    EXPECT_TRUE(store->fetchMomentAttachmentsToDownload(-1).empty());

    const auto ordered = store->fetchMomentAttachments(p.postID);
    ASSERT_EQ(ordered.size(), 5u);
    EXPECT_EQ(ordered.front().state, 4); // idx 0
    // All the stored media belong to this one post, so both reads have to return the same list.
    EXPECT_EQ(store->fetchAllMomentAttachments(), ordered);

    // A state change without a path leaves the stored path m/0 in place; the next update passes
    // one and replaces it.
    store->updateMomentAttachmentState(media[0].blobID, MomentAttachmentRecord::downloading, std::nullopt);
    EXPECT_EQ(store->fetchMomentAttachment(media[0].blobID)->localPath, QStringLiteral("m/0"));
    store->updateMomentAttachmentState(media[0].blobID, MomentAttachmentRecord::present, QStringLiteral("m/new"));
    const auto updated = store->fetchMomentAttachment(media[0].blobID);
    EXPECT_EQ(updated->state, MomentAttachmentRecord::present);
    EXPECT_EQ(updated->localPath, QStringLiteral("m/new"));
    store->updateMomentAttachmentState(BlobID::random(), 2, std::nullopt); // no row: no error
}

TEST_F(ChatStoreMomentMediaTest, ReconcilingCommentsDropsOnlyThoseAskedAboutAndGone)
{
    const auto p = post(friendA, 100);
    const auto other = post(friendA, 200);
    const auto a = comment(p, friendB, 1);
    const auto b = comment(p, friendB, 2);
    const auto c = comment(p, friendB, 3);
    const auto elsewhere = comment(other, friendB, 4);

    // The second list may hold only ids that are also in the first. Comment c was not asked about,
    // so the call is refused and all three comments remain.
    EXPECT_THROW(store->reconcileMomentComments(p.postID, {a.commentID, b.commentID}, {a.commentID, c.commentID}),
                 ChatStore::MomentCommentCacheError);
    EXPECT_EQ(store->fetchMomentComments(p.postID).size(), 3u);

    // A comment of another post asked about under this post is left alone.
    store->reconcileMomentComments(p.postID, {a.commentID, b.commentID, b.commentID, c.commentID, elsewhere.commentID},
                                   {a.commentID});
    EXPECT_EQ(store->fetchMomentComments(p.postID), std::vector{a});
    EXPECT_EQ(store->fetchMomentComments(other.postID), std::vector{elsewhere});

    // Both ids have to match for a delete, so a comment cannot be removed by way of another post.
    store->deleteMomentComment(a.commentID, other.postID); // wrong post: nothing
    EXPECT_EQ(store->fetchMomentComments(p.postID), std::vector{a});
    store->deleteMomentComment(a.commentID, p.postID);
    EXPECT_TRUE(store->fetchMomentComments(p.postID).empty());

    store->close();
    store->reconcileMomentComments(p.postID, {}, {});
    // With every id confirmed there is nothing to delete, so the closed store goes unnoticed. The
    // next call has one comment to drop, needs the database and throws.
    store->reconcileMomentComments(p.postID, {a.commentID}, {a.commentID});
    EXPECT_THROW(store->reconcileMomentComments(p.postID, {a.commentID}, {}), StoreError);
}

// Stored posts, comments and likes: whole-row saves, keyset paging, like snapshots, cascades.
#include "tests/storage/Social/MomentsFixture.h"
#include "tests/support/RunTask.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace tessarin;
using tessarin::test::runTask;

namespace {

// Exercises the stored rows of posts, comments and likes through saving, paging, searching,
// removal and observation. The helpers give posts chosen ids, so that the order among equal times
// is known beforehand and can be compared as short byte lists.
class ChatStoreMomentPostsTest : public tessarin::test::MomentsFixture {
protected:
    // A post with a chosen id, so ties on createdAt are ordered by known bytes.
    MomentPostRecord postWithID(quint8 firstByte, qint64 createdAt, const UserID& author)
    {
        // The remaining bytes stay zero, so the first byte alone decides how two of these ids
        // compare. Using the same first byte twice would overwrite the earlier post.
        PostID::Bytes bytes{};
        bytes[0] = firstByte;
        const MomentPostRecord record{PostID(bytes), author, 1, createdAt, std::nullopt, std::nullopt, true, 0};
        store->saveMomentPost(record);
        return record;
    }

    std::vector<quint8> firstBytes(const std::vector<MomentPostRecord>& posts)
    {
        std::vector<quint8> out;
        for (const auto& p : posts)
            out.push_back(p.postID.bytes()[0]);
        return out;
    }
};

} // namespace

TEST_F(ChatStoreMomentPostsTest, PagingWithEqualTimesNeitherSkipsNorRepeats)
{
    postWithID(1, 500, friendA);
    postWithID(9, 500, friendB);
    postWithID(5, 500, friendA);
    postWithID(7, 900, friendB);
    postWithID(3, 100, friendA);

    const auto all = store->fetchMomentPosts(10, std::nullopt, std::nullopt);
    // Time comes first, then the larger id: 7 at 900, then 9, 5 and 1 sharing 500, and 3 at 100.
    EXPECT_EQ(firstBytes(all), (std::vector<quint8>{7, 9, 5, 1, 3}));
    // A negative limit lists nothing (SQLite would read it as no limit).
    EXPECT_TRUE(store->fetchMomentPosts(-1, std::nullopt, std::nullopt).empty());

    // Sizes 2 and 3 end a page inside the group at 500: after 9 with size 2, after 5 with size 3.
    // A cursor comparing the time alone would skip or repeat posts there.
    for (int pageSize : {1, 2, 3}) {
        std::vector<MomentPostRecord> walked;
        // Empty for the first page, then the last post of the page before. The walk ends at the
        // first empty page.
        std::optional<MomentPostRecord> cursor;
        for (;;) {
            const auto page = store->fetchMomentPosts(pageSize, cursor, std::nullopt);
            if (page.empty())
                break;
            walked.insert(walked.end(), page.begin(), page.end());
            cursor = page.back();
        }
        EXPECT_EQ(walked, all) << "page size " << pageSize;
    }

    // The cursor post itself never comes back; the author filter combines with the cursor.
    const auto afterNine = store->fetchMomentPosts(10, all[1], friendA);
    EXPECT_EQ(firstBytes(afterNine), (std::vector<quint8>{5, 1, 3}));
    EXPECT_EQ(firstBytes(store->fetchMomentPosts(10, std::nullopt, friendB)), (std::vector<quint8>{7, 9}));
}

TEST_F(ChatStoreMomentPostsTest, SavingAgainReplacesTheWholeRow)
{
    MomentPostRecord stored{PostID::random(), friendA, 3, 100, QStringLiteral("hi"), QByteArray("payload"), true, 7};
    store->saveMomentPost(stored);
    EXPECT_EQ(store->fetchMomentPost(stored.postID), stored);

    MomentPostRecord again = stored;
    again.sigVerified = false;
    // The missing payload has to be written as missing. Keeping the old bytes would be a merge,
    // not a replacement.
    again.payload.reset();
    again.fetchedAt = 8;
    store->saveMomentPost(again);
    EXPECT_EQ(store->fetchMomentPost(stored.postID), again);

    MomentCommentRecord c = comment(stored, friendB, 200);
    // The mark lives in the comment's row, so the whole-row save further down clears it, and it
    // would have to be set again after such a save.
    store->markMomentCommentAttested(c.commentID);
    store->markMomentCommentAttested(CommentID::random()); // no row: no error
    EXPECT_TRUE(store->fetchMomentComments(stored.postID).front().attested);
    store->saveMomentComment(c); // attested false again
    EXPECT_EQ(store->fetchMomentComments(stored.postID), std::vector{c});
}

// A fetched page is written in one go: as saving each post in turn, so a post already stored keeps
// its comments and downloaded media, a post twice in the page ends as its later copy, and the
// text search follows the new texts.
TEST_F(ChatStoreMomentPostsTest, APageSavesLikeEachPostInTurn)
{
    MomentPostRecord refetched{PostID::random(), friendA, 1, 100, QStringLiteral("old words"), QByteArray("a"), true, 1};
    store->saveMomentPost(refetched);
    // Removing a post takes its comments along, so this one survives only if the page save updates
    // the stored post without deleting it first.
    const MomentCommentRecord kept = comment(refetched, friendB, 150);
    const MomentAttachmentRecord downloaded{BlobID::random(), refetched.postID, 0, QStringLiteral("a.jpg"),
                                            MomentAttachmentRecord::present, 4, 3};
    store->saveMomentAttachment(downloaded);

    refetched.text = QStringLiteral("new words");
    refetched.fetchedAt = 2;
    std::vector<MomentPostRecord> page{refetched};
    for (int i = 0; i < 250; ++i)
        page.push_back({PostID::random(), friendB, 1, 200 + i, QStringLiteral("post %1").arg(i), QByteArray("p"), true, 2});
    // A copy, not a reference, since adding to the page may move its elements. It shares its id
    // with entry 7 and goes last, so its text has to win.
    MomentPostRecord twice = page[7];
    twice.text = QStringLiteral("second copy");
    page.push_back(twice);
    // The same blob as fetched again, without a path and not loaded. Saving it with the page must
    // not make the store forget the downloaded file.
    MomentAttachmentRecord again = downloaded;
    again.localPath.reset();
    again.state = MomentAttachmentRecord::notLoaded;
    store->saveMomentPostPage(page, {again});

    EXPECT_EQ(store->fetchMomentPost(refetched.postID), refetched);
    EXPECT_EQ(store->fetchMomentPost(twice.postID), twice);
    EXPECT_EQ(store->fetchMomentPost(page[249].postID), page[249]);
    // The page has 252 entries: the refetched post, 250 others and one repeat. That leaves 251
    // distinct posts.
    EXPECT_EQ(store->fetchMomentPosts(1000, std::nullopt, std::nullopt).size(), 251u);
    EXPECT_EQ(store->fetchMomentComments(refetched.postID), std::vector{kept});
    EXPECT_EQ(store->fetchMomentAttachment(downloaded.blobID), downloaded);
    // The old text must leave the search index when the row is replaced, or the post would still
    // be found by words it no longer contains.
    EXPECT_TRUE(store->searchMomentPosts(QStringLiteral("old words"), 10).empty());
    EXPECT_EQ(store->searchMomentPosts(QStringLiteral("new words"), 10), std::vector{refetched});
    EXPECT_EQ(store->searchMomentPosts(QStringLiteral("second copy"), 10), std::vector{twice});
}

TEST_F(ChatStoreMomentPostsTest, CommentsAndLikesComeOldestFirstAndAreCounted)
{
    const auto p = post(friendA, 100);
    // The later comment and the later like are stored first, so the expected order can come only
    // from their times.
    const auto late = comment(p, friendB, 300);
    const auto early = comment(p, me, 200, false);
    const auto likeLate = like(p, friendB, 50);
    const auto likeEarly = like(p, me, 40);
    EXPECT_EQ(store->fetchMomentComments(p.postID), (std::vector{early, late}));
    EXPECT_EQ(store->fetchMomentLikes(p.postID), (std::vector{likeEarly, likeLate}));
    // The count of two comments includes the unverified one.
    EXPECT_EQ(store->countMomentInteractions(p.postID), (ChatStore::MomentInteractionCounts{2, 2}));

    store->removeMomentLike(p.postID, me);
    store->removeMomentLike(p.postID, me); // already gone: no error
    EXPECT_EQ(store->fetchMomentLikes(p.postID), std::vector{likeLate});
}

TEST_F(ChatStoreMomentPostsTest, ReplacingLikesRewritesOnlyWhatDiffers)
{
    const auto p = post(friendA, 100);
    const auto other = post(friendB, 100);
    const auto kept = like(p, friendB, 10);
    like(p, me, 11);
    like(p, friendA, 12);
    const auto otherLike = like(other, me, 13);
    // A row that is deleted and inserted again would normally get a new rowid, so comparing it
    // before and after shows whether an unchanged like was left alone.
    const auto rowidOf = [&](const MomentLikeRecord& l) {
        return rawConnection()->fetchValue<qint64>("SELECT rowid FROM momentLike WHERE postID = ? AND likerUserID = ?",
                                                   l.postID, l.likerUserID);
    };
    const auto keptRowid = rowidOf(kept);

    const MomentLikeRecord retimedNow{p.postID, friendA, 99};
    const MomentLikeRecord added{p.postID, UserID::random(), 5};
    // The snapshot is the full new state: friendB's like is unchanged, friendA's moves from 12 to
    // 99, one is added, and the user's own is missing and so gets removed. By time the result is
    // 5, 10, 99.
    store->replaceMomentLikes(p.postID, {kept, retimedNow, added});
    auto likes = store->fetchMomentLikes(p.postID);
    EXPECT_EQ(likes, (std::vector{added, kept, retimedNow}));
    EXPECT_EQ(rowidOf(kept), keptRowid);

    // An empty snapshot is valid and means that nobody likes the post any more. It clears this
    // post alone.
    store->replaceMomentLikes(p.postID, {});
    EXPECT_TRUE(store->fetchMomentLikes(p.postID).empty());
    EXPECT_EQ(store->fetchMomentLikes(other.postID), std::vector{otherLike});
}

TEST_F(ChatStoreMomentPostsTest, InvalidLikeSnapshotIsRefusedBeforeTheStoreIsTouched)
{
    const auto p = post(friendA, 100);
    const auto stored = like(p, friendB, 10);
    const std::vector<std::vector<MomentLikeRecord>> snapshots = {
        {{PostID::random(), me, 1}},                 // a like of another post
        {{p.postID, me, 1}, {p.postID, me, 1}},      // one liker twice, even with equal times
    };
    for (const auto& snapshot : snapshots)
        EXPECT_THROW(store->replaceMomentLikes(p.postID, snapshot), ChatStore::MomentLikeSnapshotError);
    // A refused snapshot changes nothing: neither its likes are added nor the stored one removed.
    EXPECT_EQ(store->fetchMomentLikes(p.postID), std::vector{stored});

    store->close();
    // The same error on a closed store shows that the snapshot is checked before the database is
    // used. The valid empty snapshot passes that check and fails with StoreError instead.
    for (const auto& snapshot : snapshots)
        EXPECT_THROW(store->replaceMomentLikes(p.postID, snapshot), ChatStore::MomentLikeSnapshotError);
    EXPECT_THROW(store->replaceMomentLikes(p.postID, {}), StoreError);
}

TEST_F(ChatStoreMomentPostsTest, RemovingAPostTakesItsInteractionsAndMediaAlong)
{
    const auto p = post(friendA, 100, true, QStringLiteral("removable text"));
    const auto kept = post(friendA, 200);
    comment(p, friendB, 110);
    like(p, friendB, 120);
    store->saveMomentAttachment({BlobID::random(), p.postID, 0, std::nullopt, 0, std::nullopt, std::nullopt});
    // A like on a second post, to show that the removal stays within the post it was asked for.
    like(kept, friendB, 130);

    store->removeMomentPost(p.postID);
    store->removeMomentPost(p.postID); // nothing left: no error
    EXPECT_FALSE(store->fetchMomentPost(p.postID).has_value());
    EXPECT_TRUE(store->fetchMomentComments(p.postID).empty());
    EXPECT_TRUE(store->fetchMomentLikes(p.postID).empty());
    EXPECT_TRUE(store->fetchMomentAttachments(p.postID).empty());
    EXPECT_TRUE(store->searchMomentPosts(QStringLiteral("removable"), 10).empty());
    EXPECT_EQ(store->fetchMomentLikes(kept.postID).size(), 1u);
}

TEST_F(ChatStoreMomentPostsTest, InteractionsNeedTheirPost)
{
    // This post is never saved, so a comment or like naming it has no parent row and the database
    // refuses it.
    const MomentPostRecord missing{PostID::random(), friendA, 1, 1, std::nullopt, std::nullopt, true, 1};
    EXPECT_THROW(store->saveMomentLike({missing.postID, me, 1}), DatabaseError);
    EXPECT_THROW(store->saveMomentComment({CommentID::random(), missing.postID, me, std::nullopt, 1, std::nullopt,
                                           true, false}),
                 DatabaseError);
}

TEST_F(ChatStoreMomentPostsTest, ObservationDeliversPostsInFeedOrderAfterEachCommit)
{
    auto observation = store->observeMomentPosts();
    // The first value is the state at the time of subscribing, here an empty list. Without taking
    // it first, the checks below would be one delivery behind.
    EXPECT_EQ(runTask(observation->next()), std::vector<MomentPostRecord>{});
    const auto older = post(friendA, 100);
    EXPECT_EQ(runTask(observation->next()), std::vector{older});
    const auto newer = post(friendB, 200);
    // A delivery holds the whole list, newest first, not just the post that changed. Awaiting it
    // before the next write ties each expected list to one commit.
    EXPECT_EQ(runTask(observation->next()), (std::vector{newer, older}));
    store->removeMomentPost(older.postID);
    EXPECT_EQ(runTask(observation->next()), std::vector{newer});

    store->close();
    EXPECT_THROW(store->observeMomentPosts(), StoreError);
}

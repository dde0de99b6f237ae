/*
 * Covers how stored posts, comments, likes and attachments become the items of the feed, the
 * detail view and the media view, and which of several overlapping rebuilds may publish. The tests
 * fill the local store directly, run a rebuild or a lookup and compare the result field by field.
 * A gate in place of the file check can park a rebuild halfway, so that a newer rebuild, a logout
 * or another sign-in can happen before it goes on.
 */
#include "tests/model/MomentsFixture.h"

namespace tessarin::test {
namespace {

class MomentItemsTest : public MomentsFixture {};

TEST_F(MomentItemsTest, AKeptRebuildReadsAtLeastFiftyPostsAndAsManyAsAreLoaded)
{
    for (int i = 0; i < 100; ++i)
        post(me(), 1000 + i);
    struct Case {
        qint64 loaded;
        int expected;
    };
    // The first reload sets an exact number of loaded posts, and the second keeps the larger of
    // that number and 50. So 12 grows to 50, while 80 stays at 80.
    for (const Case& c : {Case{12, 50}, Case{80, 80}}) {
        SCOPED_TRACE(c.loaded);
        runTask(moments().reloadMomentItems(c.loaded, false));
        ASSERT_EQ(moments().momentPosts().size(), std::size_t(c.loaded));
        runTask(moments().reloadMomentItems(0, true));
        EXPECT_EQ(moments().momentPosts().size(), std::size_t(c.expected));
        EXPECT_EQ(moments().momentItems().size(), c.expected);
        // Newest first, each item the view of the post at its position.
        EXPECT_EQ(moments().momentItems().front().id, moments().momentPosts().front().postID.hex());
        // The posts were created at 1000 to 1099, so the newest one is at 1099.
        EXPECT_EQ(moments().momentPosts().front().createdAt, 1099);
    }
}

TEST_F(MomentItemsTest, OnlyTheNewestRebuildPublishesAndNeverIntoAnotherAccount)
{
    post(me(), 1);
    FileCheckGate gate;
    moments().setFileCheck(gate.check());
    auto olderDone = std::make_shared<bool>(false);
    auto olderRun = [](MomentsModel& m, std::shared_ptr<bool> done) -> QCoro::Task<void> {
        co_await m.reloadMomentItems(0, true);
        *done = true;
    };
    olderRun(moments(), olderDone);
    // The older rebuild is now parked in its file check, so the one started below is sure to be
    // newer.
    ASSERT_TRUE(waitUntil([&] { return gate.waiting == 1; }));
    // A newer rebuild with its check let through at once publishes; the older then publishes nothing.
    moments().setFileCheck(&MomentsModel::existingMomentFilePaths);
    int published = 0;
    QObject::connect(&moments(), &MomentsModel::momentItemsChanged, [&] { ++published; });
    runTask(moments().reloadMomentItems(0, true));
    EXPECT_EQ(published, 1);
    // Taking the post out of the store makes a late publication visible: items built from the
    // store after this point would be empty instead of one. The signal counter catches one built
    // from older data.
    store().removeMomentPost(moments().momentPosts().front().postID);
    gate.release();
    ASSERT_TRUE(waitUntil([&] { return *olderDone; }));
    EXPECT_EQ(published, 1);
    EXPECT_EQ(moments().momentItems().size(), 1);

    // A rebuild still running while another account signs in publishes nothing.
    FileCheckGate second;
    moments().setFileCheck(second.check());
    auto staleDone = std::make_shared<bool>(false);
    olderRun(moments(), staleDone);
    ASSERT_TRUE(waitUntil([&] { return second.waiting == 1; }));
    // Logging out empties the items at once, although the parked rebuild has not returned yet.
    runTask(model->performLogout({}));
    EXPECT_TRUE(moments().momentItems().isEmpty());
    runTask(model->registerAccount(QStringLiteral("invite"), QStringLiteral("bob")));
    // Makes sure the parked rebuild wakes up under another account, not merely signed out.
    ASSERT_EQ(model->identity()->username, QStringLiteral("bob"));
    second.release();
    ASSERT_TRUE(waitUntil([&] { return *staleDone; }));
    EXPECT_TRUE(moments().momentItems().isEmpty());
    EXPECT_TRUE(moments().momentPosts().empty());
}

TEST_F(MomentItemsTest, NamesRepliesAndLikesFollowTheSignedInUserAndTheContacts)
{
    // A contact is shown by its note if there is one and by its username if the note is blank; a
    // user who is not a contact is shown by the short form of the id.
    const UserID noted = contact(QStringLiteral("carol"), QStringLiteral("小卡"));
    const UserID blankNote = contact(QStringLiteral("dave"), QString());
    const UserID stranger = UserID::random();
    const MomentPostRecord p = post(stranger, 10);
    const MomentCommentRecord mine = comment(p.postID, me(), 11);
    // The last argument marks this comment as unverified. It is left out of the item, so five
    // stored comments give four shown ones.
    const MomentCommentRecord unverified = comment(p.postID, noted, 12, std::nullopt, false);
    comment(p.postID, noted, 13, mine.commentID);
    // Replying to the unverified comment has the same result as replying to an unknown one below:
    // the placeholder takes the place of a name.
    comment(p.postID, blankNote, 14, unverified.commentID);
    comment(p.postID, blankNote, 15, CommentID::random());
    like(p.postID, me(), 20);
    like(p.postID, stranger, 21);
    runTask(moments().reloadMomentItems(0, true));

    const MomentItem entry = *item(p.postID);
    EXPECT_EQ(entry.authorName, stranger.shortHex());
    EXPECT_FALSE(entry.authorIsMe);
    EXPECT_EQ(entry.createdAt.toMSecsSinceEpoch(), 10);
    EXPECT_EQ(entry.likes, (QStringList{"ann", stranger.shortHex()}));
    // Names and ids of the likers run in parallel, here in the order of the likes, 20 before 21.
    EXPECT_EQ(entry.likerUserIDs, (QList<UserID>{me(), stranger}));
    EXPECT_TRUE(entry.likedByMe);
    struct Expected {
        QString author;
        bool isMe;
        std::optional<QString> replyTo;
    };
    const QString gone = QString::fromUtf8("原评论已删除或未加载");
    const std::vector<Expected> expected{{QStringLiteral("ann"), true, std::nullopt},
                                         {QString::fromUtf8("小卡"), false, QStringLiteral("ann")},
                                         {QStringLiteral("dave"), false, gone},
                                         {QStringLiteral("dave"), false, gone}};
    ASSERT_EQ(entry.comments.size(), qsizetype(expected.size()));
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(entry.comments[qsizetype(i)].authorName, expected[i].author);
        EXPECT_EQ(entry.comments[qsizetype(i)].authorIsMe, expected[i].isMe);
        EXPECT_EQ(entry.comments[qsizetype(i)].replyToName, expected[i].replyTo);
    }
}

TEST_F(MomentItemsTest, MediaAreLocalPendingOrFailedByTheirStateAndFile)
{
    using S = MomentAttachmentRecord::State;
    const BlobID present = BlobID::random();
    const BlobID fileGone = BlobID::random();
    const BlobID downloading = BlobID::random();
    const BlobID failed = BlobID::random();
    const BlobID expired = BlobID::random();
    const BlobID noRow = BlobID::random();
    const BlobID outside = BlobID::random();
    // The payload, not the attachment rows, decides which images the post has and in what order.
    // All seven blobs must therefore end up as local, pending or failed.
    const MomentPostRecord images =
        post(me(), 10, QStringLiteral("p"), imagesPayload({present, fileGone, downloading, failed, expired, noRow, outside}));
    attachment(images.postID, present, 0, S::present, vaultFile(QStringLiteral("present.jpg")));
    // The row says present, but no such file was put in the vault, so the image counts as failed.
    attachment(images.postID, fileGone, 1, S::present, QStringLiteral("removed.jpg"));
    attachment(images.postID, downloading, 2, S::downloading);
    attachment(images.postID, failed, 3, S::failed);
    // Position 5 belongs to the blob without a row, which is why the numbering goes on at 6.
    attachment(images.postID, expired, 4, S::goneFromServer);
    // A stored path that climbs out of the vault counts as missing, even though the file exists.
    QFile escaped(QDir(folder.path()).filePath(QStringLiteral("outside.jpg")));
    ASSERT_TRUE(escaped.open(QIODevice::WriteOnly));
    escaped.close();
    const QString climbing = QDir(model->vault().root()).relativeFilePath(escaped.fileName());
    // Guards the setup: if the path did not leave the vault, the case would test nothing.
    ASSERT_TRUE(climbing.startsWith(QStringLiteral("..")));
    attachment(images.postID, outside, 6, S::present, climbing);

    const BlobID video = BlobID::random();
    const MomentPostRecord withoutPoster = post(me(), 9, QStringLiteral("v"), videoPayload(video, std::nullopt));
    attachment(withoutPoster.postID, video, 0, S::present, vaultFile(QStringLiteral("clip.webm")));
    // The last argument makes the signature unverified. The payload still names an image without a
    // row.
    const MomentPostRecord unverified = post(me(), 8, QStringLiteral("u"), imagesPayload({BlobID::random()}), false);

    runTask(moments().reloadMomentItems(0, true));
    const MomentItem imageItem = *item(images.postID);
    EXPECT_EQ(imageItem.imagePaths,
              QList<QUrl>{QUrl::fromLocalFile(QDir(model->vault().root()).filePath(QStringLiteral("present.jpg")))});
    EXPECT_EQ(imageItem.pendingImages, 2); // downloading, no record
    // Failed ids keep the payload order and include the expired blob. With one local and two
    // pending images, these four account for all seven.
    EXPECT_EQ(imageItem.failedImageIDs, (QStringList{fileGone.hex(), failed.hex(), expired.hex(), outside.hex()}));

    const MomentVideoItem clip = *item(withoutPoster.postID)->video;
    // State 2 is the result for a video whose file is in the vault, and 4 the poster state when
    // the payload names no poster.
    EXPECT_EQ(clip.state, 2);
    EXPECT_EQ(clip.posterState, 4);
    EXPECT_FALSE(clip.posterURL);
    EXPECT_EQ(clip.durationMs, 1500);

    const MomentItem plain = *item(unverified.postID);
    EXPECT_FALSE(plain.signatureVerified);
    // An image without a row would normally be pending, as above. On an unverified post it is not
    // counted, though the text is still shown.
    EXPECT_EQ(plain.pendingImages, 0);
    EXPECT_EQ(plain.text, QStringLiteral("u"));
}

TEST_F(MomentItemsTest, DetailIsBuiltFromTheStoreAndAbsentForBadIdsOrAnotherAccount)
{
    const UserID friendID = contact(QStringLiteral("erin"));
    const MomentPostRecord p = post(friendID, 1700000000123);
    comment(p.postID, friendID, 5);
    comment(p.postID, friendID, 6, std::nullopt, false);
    // No rebuild has run, so the detail comes straight from the store and does not depend on the
    // loaded feed. The upper-case id is accepted, and the item carries the lower-case form.
    const std::optional<MomentItem> detail = runTask(moments().loadMomentDetail(p.postID.hex().toUpper()));
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->id, p.postID.hex());
    EXPECT_EQ(detail->authorName, QStringLiteral("erin"));
    // Two comments are stored, but the unverified one is dropped, as in the feed.
    EXPECT_EQ(detail->comments.size(), 1);
    EXPECT_EQ(detail->createdAt.toMSecsSinceEpoch(), 1700000000123);
    // The four ids fail in different ways: too short, the right length but not hexadecimal, empty,
    // and well formed but unknown to the store.
    for (const QString& bad : {p.postID.hex().left(31), QStringLiteral("zz") + p.postID.hex().mid(2), QString(),
                               PostID::random().hex()}) {
        SCOPED_TRACE(bad.toStdString());
        EXPECT_FALSE(runTask(moments().loadMomentDetail(bad)));
    }

    // The account changes while the files are checked: no item.
    FileCheckGate gate;
    moments().setFileCheck(gate.check());
    const BlobID blob = BlobID::random();
    const MomentPostRecord withImage = post(me(), 7, QStringLiteral("i"), imagesPayload({blob}));
    attachment(withImage.postID, blob, 0, MomentAttachmentRecord::present, vaultFile(QStringLiteral("d.jpg")));
    // The outer optional tells whether the load has finished, the inner one whether it gave an
    // item. A single optional could not tell a pending load from an empty result.
    auto result = std::make_shared<std::optional<std::optional<MomentItem>>>();
    auto load = [](MomentsModel& m, QString id, decltype(result) out) -> QCoro::Task<void> {
        const QCoro::Task<std::optional<MomentItem>> loading = m.loadMomentDetail(id);
        out->emplace(co_await loading);
    };
    load(moments(), withImage.postID.hex(), result);
    ASSERT_TRUE(waitUntil([&] { return gate.waiting == 1; }));
    // The logout comes while the load waits at its file check, so by the time it resumes the
    // account it began with is gone.
    runTask(model->performLogout({}));
    gate.release();
    ASSERT_TRUE(waitUntil([&] { return result->has_value(); }));
    EXPECT_FALSE(result->value());
}

TEST_F(MomentItemsTest, MediaPresentationOffersTheLocalFilesAndSelectsTheClickedOne)
{
    const BlobID a = BlobID::random();
    const BlobID b = BlobID::random();
    const BlobID pending = BlobID::random();
    const MomentPostRecord p = post(me(), 5, QStringLiteral("m"), imagesPayload({a, pending, b}));
    attachment(p.postID, a, 0, MomentAttachmentRecord::present, vaultFile(QStringLiteral("a.jpg")));
    attachment(p.postID, b, 2, MomentAttachmentRecord::present, vaultFile(QStringLiteral("b.jpg")));
    const QUrl second = QUrl::fromLocalFile(QDir(model->vault().root()).filePath(QStringLiteral("b.jpg")));
    const auto shown = runTask(moments().openMomentMedia(p.postID.hex(), second));
    ASSERT_TRUE(shown);
    // The image without a row has no local file and is skipped, so three payload images give two
    // media. The third image therefore moves up to index 1.
    ASSERT_EQ(shown->media.size(), 2);
    EXPECT_EQ(shown->media[1].url, second);
    EXPECT_EQ(shown->selectedID, second.toString());
    // A URL that is not among the post's media gives no presentation, even though the post exists.
    EXPECT_FALSE(runTask(moments().openMomentMedia(p.postID.hex(), QUrl::fromLocalFile(QStringLiteral("/x.jpg")))));
}

TEST_F(MomentItemsTest, LocatingANotificationBuildsEnoughOfTheFeedToShowItsPost)
{
    std::vector<MomentPostRecord> posts;
    // Creation times fall as the index rises, so posts[i] has exactly i newer posts before it.
    for (int i = 0; i < 130; ++i)
        posts.push_back(post(me(), 10000 - i));
    runTask(moments().reloadMomentItems(0, true));
    ASSERT_EQ(moments().momentItems().size(), 50);

    // The fourth newest post is already among the 50 loaded, so the feed keeps its size.
    EXPECT_EQ(runTask(moments().locateMomentActivity(posts[3].postID)), posts[3].postID.hex());
    EXPECT_EQ(moments().momentItems().size(), 50);
    // The post at index 129 is the oldest of 130, so the feed has to grow to all 130 before its
    // item exists.
    EXPECT_EQ(runTask(moments().locateMomentActivity(posts[129].postID)), posts[129].postID.hex());
    EXPECT_EQ(moments().momentItems().size(), 130);
    // An id that is not in the store gives no result.
    EXPECT_FALSE(runTask(moments().locateMomentActivity(PostID::random())));
    // Without a post and without notifications there is nothing to locate.
    EXPECT_FALSE(runTask(moments().locateMomentActivity(std::nullopt)));
}

} // namespace
} // namespace tessarin::test

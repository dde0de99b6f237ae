/*
 * Runs the moments feed from end to end: real client sessions talk to a test server owned by the
 * fixture, and the tests compare what ends up in each client's store. The author's key travels to
 * readers as a message, posts go up either through the engine or sealed and signed by hand, and a
 * reader's timeline call fetches, checks and stores them. A reader needs the key before it can
 * open a post, so most tests share the key first and wait for it to arrive. The server's control
 * object injects faults and keeps a request log, which tests clear just before the step they want
 * to measure.
 */
#include "tests/e2e/SessionClient.h"

#include "TessarinCore/Crypto/Moments.h"
#include "TessarinCore/Identifiers/Base64.h"
#include "TessarinKit/API/APIError.h"
#include "TessarinKit/Moments/MomentPostPayload.h"
#include "TessarinKit/Moments/MomentVideoImport.h"
#include "TessarinKit/Moments/MomentsEngine.h"
#include "tools/testserver/TestControl.h"
#include "tools/testserver/TestServer.h"
#include "tests/support/SampleVideo.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QThreadPool>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

namespace tessarin {
namespace {

using test::SessionClient;
using test::runTask;
namespace E = SessionEvents;

// The control interface has to be switched on here because the tests reach it through
// server.control() to inject faults and read the request log.
testserver::ServerOptions serverOptions()
{
    testserver::ServerOptions options;
    options.testControl = true;
    return options;
}

// A file that cannot be opened gives an empty array instead of a test failure, so the problem
// shows up as a mismatch when it is compared with a file that has content.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Three users: the author, a friend who chatted with the author, and a stranger.
class MomentsEndToEndTest : public ::testing::Test {
protected:
    MomentsEndToEndTest() : server(serverOptions())
    {
        // EXPECT is used because the ASSERT macros return from the enclosing function with a value
        // and do not compile in a constructor.
        EXPECT_TRUE(server.listen());
        author = client(QStringLiteral("author"));
        friendClient = client(QStringLiteral("friend"));
        // The stranger gets an account and a connection but is deliberately never passed to
        // befriend; the tests about refused keys depend on that.
        stranger = client(QStringLiteral("stranger"));
        befriend(*friendClient);
    }

    std::unique_ptr<SessionClient> client(const QString& name)
    {
        auto c = std::make_unique<SessionClient>(server.baseUrl());
        c->registerAccount(name);
        c->connect();
        return c;
    }

    // A friend is someone the author has a direct conversation with.
    void befriend(SessionClient& other)
    {
        runTask(author->session->sendText(other.userID(), QStringLiteral("hi")));
        // Waiting here keeps the greeting from still being under way when the test body starts, so
        // later steps can rely on the conversation.
        other.waitFor<E::MessageReceived>();
    }

    // Sends the author's current key to `recipients` and waits until `reader` stored it.
    void shareKey(QList<UserID> recipients, SessionClient& reader)
    {
        runTask(author->session->moments().sendMomentsKey(recipients));
        // The epoch is looked up, not assumed, so the helper also works after a rotation, when the
        // current epoch is 1. Just the reader is waited for: with several recipients, call
        // waitForKey for the others.
        waitForKey(reader, runTask(author->session->moments().currentMomentsEpoch()).epochID);
    }

    // The server announces changes of the feed too, so the key itself is waited for.
    void waitForKey(SessionClient& reader, qint64 epoch)
    {
        // The store is checked before waiting, so a key that has already arrived ends the loop at
        // once. A MomentsChanged event that had another cause merely leads to one more check.
        while (!reader.store->fetchMomentEpochKey(author->userID(), epoch))
            reader.waitFor<E::MomentsChanged>();
    }

    // The data is written as PNG whatever the name says. Tests use this to get an upper-case
    // extension, or a file called .mp4 that holds no video. The file lives in the author's folder,
    // since the author does the publishing.
    QString picture(const QString& name, QColor colour)
    {
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(colour);
        const QString path = author->folder.filePath(name);
        EXPECT_TRUE(image.save(path, "PNG"));
        return path;
    }

    // Messages from one device reach another in order: a text round trip from `from` to `to`
    // and back shows that `to` handled what `from` sent before, and `from` what `to` answered.
    void roundTrip(SessionClient& from, SessionClient& to)
    {
        runTask(from.session->sendText(to.userID(), QStringLiteral("ping")));
        // Matching on the text keeps other messages, such as the greeting from befriend, from
        // ending the wait too early.
        to.waitFor<E::MessageReceived>([](const E::MessageReceived& e) { return e.record.body == QStringLiteral("ping"); });
        runTask(to.session->sendText(from.userID(), QStringLiteral("pong")));
        from.waitFor<E::MessageReceived>([](const E::MessageReceived& e) { return e.record.body == QStringLiteral("pong"); });
    }

    MomentsEngine& moments(SessionClient& c) { return c.session->moments(); }

    // A post to the friend sealed and signed by hand, so that the key and the signer can be wrong.
    PostID publishByHand(SessionClient& by, const QByteArray& plaintext, const QByteArray& sealingKey,
                         SessionClient& signer)
    {
        // The post is uploaded through the account of `by` and names it as author, while `signer`
        // merely lends its signing key. Passing two different clients therefore gives a
        // well-formed post with somebody else's signature. The friend is the sole recipient.
        Moments::PostHeader header;
        header.postID = PostID::random();
        header.authorUID = by.userID();
        // All handmade posts carry the same header time, so the walk tests, which page by
        // createdAt, cannot get their order from this value.
        header.createdAt = 5;
        const QByteArray headerBytes = header.encode();
        const QByteArray sealed = Moments::sealPost(sealingKey, header.postID, by.userID(), headerBytes, plaintext);
        // The signature covers the sealed bytes as well as the header, so sealing has to come
        // first, and the same headerBytes must go into sealing, signing and the upload.
        const QByteArray signature = Moments::signPost(signer.session->currentIdentity()->ikSig, headerBytes, sealed);
        runTask(by.api->publishMoment(header.postID, 0, headerBytes, sealed, signature, {friendClient->userID()}, 0));
        return header.postID;
    }

    // A short VP8 clip in WebM, 320 by 240, half a second.
    QString video(const QString& name)
    {
        const QString path = author->folder.filePath(name);
        test::writeSampleVideo(path);
        return path;
    }

    // The server is declared before the clients because members are built in this order and
    // destroyed in reverse: it exists when clients ask for its base URL and outlives them at
    // teardown.
    testserver::TestServer server;
    std::unique_ptr<SessionClient> author;
    std::unique_ptr<SessionClient> friendClient;
    std::unique_ptr<SessionClient> stranger;
};

TEST_F(MomentsEndToEndTest, ImagePostReachesTheFriendOnlyEvenWhenTheServerServesEveryone)
{
    // With this switch the server no longer filters by recipient, so what keeps the stranger out
    // in this test is the missing key.
    server.control()->setServeEveryPostToEveryone(true);
    // The stranger is named as a recipient but is no friend: it gets no key.
    shareKey({friendClient->userID(), stranger->userID()}, *friendClient);
    // The author's first epoch has the number 0, which the other tests also rely on when they look
    // up keys directly.
    ASSERT_TRUE(friendClient->store->fetchMomentEpochKey(author->userID(), 0).has_value());

    const QString red = picture(QStringLiteral("red.png"), Qt::red);
    // The upper-case extension is intended: the original name must reach the friend as blue.PNG,
    // while the type is still recognised as image/png and the author's cached file ends in
    // lower-case .png.
    const QString blue = picture(QStringLiteral("blue.PNG"), Qt::blue);
    QStringList steps;
    // The link is given with blanks around it and without a title. The friend should see it
    // trimmed, with the host example.org filled in as the title.
    const PostID postID = runTask(moments(*author).publishMoment(
        QStringLiteral("two pictures"), {red, blue}, {friendClient->userID(), stranger->userID()}, std::nullopt,
        MomentLinkPayload{QStringLiteral("  https://example.org/a?b=1 "), std::nullopt, std::nullopt, std::nullopt},
        180, [&](const QString& text, double) { steps.append(text); }));
    // Progress is reported once per picture, counted from 1, then once for publishing and once on
    // completion. The texts are compared literally, so a change of wording in the engine has to be
    // made here too.
    EXPECT_EQ(steps, (QStringList{QString::fromUtf8("正在上传第 1 张…"), QString::fromUtf8("正在上传第 2 张…"),
                                  QString::fromUtf8("正在发布…"), QString::fromUtf8("已发布")}));
    const std::vector<MomentAttachmentRecord> own = author->store->fetchMomentAttachments(postID);
    ASSERT_EQ(own.size(), 2u);
    // The author's own pictures count as present straight after publishing, without a download.
    EXPECT_EQ(own[0].state, MomentAttachmentRecord::present);
    EXPECT_TRUE(moments(*author).cachedMomentImageURL(own[1])->endsWith(QStringLiteral(".png")));

    EXPECT_EQ(runTask(moments(*friendClient).momentTimeline(0, 20, true)), 1);
    const std::optional<MomentPostRecord> stored = friendClient->store->fetchMomentPost(postID);
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->text, QStringLiteral("two pictures"));
    const MomentPostPayload content = MomentPostPayload::decode(*stored->payload);
    EXPECT_EQ(content.link->url, QStringLiteral("https://example.org/a?b=1"));
    EXPECT_EQ(content.link->title, QStringLiteral("example.org"));
    EXPECT_EQ(content.images->at(1).name, QStringLiteral("blue.PNG"));
    EXPECT_EQ(content.images->at(1).mime, QStringLiteral("image/png"));

    QList<BlobID> reported;
    // The result is the number of downloads that failed, so 0 means both pictures arrived. The
    // callback is told the ID of each blob fetched in this pass.
    EXPECT_EQ(runTask(moments(*friendClient).downloadMomentImages([&](BlobID id) -> QCoro::Task<void> {
                  reported.append(id);
                  co_return;
              })),
              0);
    EXPECT_EQ(reported.size(), 2);
    const std::vector<MomentAttachmentRecord> media = friendClient->store->fetchMomentAttachments(postID);
    ASSERT_EQ(media.size(), 2u);
    EXPECT_EQ(media[0].state, MomentAttachmentRecord::present);
    // The bytes are compared with the original files, which shows that pictures are not re-encoded
    // on the way and that attachments keep the order in which they were passed.
    EXPECT_EQ(fileBytes(*moments(*friendClient).cachedMomentImageURL(media[0])), fileBytes(red));
    EXPECT_EQ(fileBytes(*moments(*friendClient).cachedMomentImageURL(media[1])), fileBytes(blue));
    // A second pass finds everything present and reports nothing.
    reported.clear();
    EXPECT_EQ(runTask(moments(*friendClient).downloadMomentImages([&](BlobID id) -> QCoro::Task<void> {
                  reported.append(id);
                  co_return;
              })),
              0);
    EXPECT_TRUE(reported.isEmpty());

    // The stranger is served the post but cannot open it, and its key request is not answered.
    server.control()->clearRequestLog();
    EXPECT_EQ(runTask(moments(*stranger).momentTimeline(0, 20, true)), 0);
    // A missing key proves something only once an answer would have had time to arrive. The round
    // trips, one started from either side, make sure that a key request and any reply to it have
    // been handled before the checks.
    roundTrip(*stranger, *author);
    roundTrip(*author, *stranger);
    EXPECT_FALSE(stranger->store->fetchMomentPost(postID).has_value());
    EXPECT_FALSE(stranger->store->fetchMomentEpochKey(author->userID(), 0).has_value());
    // The log was cleared just before the stranger's refresh, so a key-access request found here
    // would belong to this exchange.
    for (const auto& request : server.control()->requestLog())
        EXPECT_FALSE(request.path.contains(QStringLiteral("/key-access/"))) << request.path.toStdString();
}

TEST_F(MomentsEndToEndTest, CommentsRepliesLikesAndAttestationsReachTheReaders)
{
    shareKey({friendClient->userID()}, *friendClient);
    const PostID postID = runTask(moments(*author).publishMoment(QStringLiteral("hello"), {}, {friendClient->userID()},
                                                                 std::nullopt, std::nullopt, 180));
    ASSERT_EQ(runTask(moments(*friendClient).momentTimeline(0, 20, false)), 1);

    runTask(moments(*friendClient).commentOnMoment(postID, QStringLiteral("nice"), std::nullopt));
    runTask(moments(*friendClient).likeMoment(postID, true));
    std::vector<MomentCommentRecord> friendView = friendClient->store->fetchMomentComments(postID);
    ASSERT_EQ(friendView.size(), 1u);
    // The commenter's own copy starts out unattested. The mark is set when the post's author
    // syncs, and it reaches the commenter with the commenter's next sync, so the order of the sync
    // calls below matters.
    EXPECT_FALSE(friendView[0].attested);
    const CommentID first = friendView[0].commentID;

    // The author checks the comment's signature, attests it and answers.
    runTask(moments(*author).syncMomentInteractions(postID));
    std::vector<MomentCommentRecord> authorView = author->store->fetchMomentComments(postID);
    ASSERT_EQ(authorView.size(), 1u);
    EXPECT_TRUE(authorView[0].attested);
    EXPECT_EQ(authorView[0].text, QStringLiteral("nice"));
    EXPECT_EQ(author->store->fetchMomentLikes(postID).size(), 1u);
    runTask(moments(*author).commentOnMoment(postID, QStringLiteral("thanks"), first));

    // Both the attestation and the reply come in with this one sync. Comments are listed oldest
    // first, so index 0 is the friend's comment and index 1 the author's answer.
    runTask(moments(*friendClient).syncMomentInteractions(postID));
    friendView = friendClient->store->fetchMomentComments(postID);
    ASSERT_EQ(friendView.size(), 2u);
    EXPECT_TRUE(friendView[0].attested);
    EXPECT_EQ(friendView[1].text, QStringLiteral("thanks"));
    EXPECT_EQ(friendView[1].replyToCommentID, first);
    EXPECT_EQ(friendView[1].commenterUserID, author->userID());

    // A comment whose signature is not the commenter's is refused by every reader.
    {
        // The comment is sealed with the real epoch key and posted from the friend's own account,
        // so it can be opened; the stranger's signature is the one thing wrong with it. The upload
        // itself succeeds, which leaves the refusal to the readers.
        const MomentEpochKeyRecord key = *friendClient->store->fetchMomentEpochKey(author->userID(), 0);
        Moments::CommentHeader header;
        header.commentID = CommentID::random();
        header.postID = postID;
        header.authorUID = author->userID();
        header.commenterUID = friendClient->userID();
        header.createdAt = 1;
        const QByteArray headerBytes = header.encode();
        const QByteArray sealed = Moments::sealComment(key.mek, postID, header.commentID, friendClient->userID(),
                                                       headerBytes, QByteArray(R"({"text":"forged"})"));
        const QByteArray wrongSignature = Moments::signComment(stranger->session->currentIdentity()->ikSig,
                                                               headerBytes, sealed);
        runTask(friendClient->api->postMomentComment(postID, header.commentID, headerBytes, sealed, wrongSignature));
    }
    runTask(moments(*author).syncMomentInteractions(postID));
    runTask(moments(*friendClient).syncMomentInteractions(postID));
    EXPECT_EQ(author->store->fetchMomentComments(postID).size(), 2u);
    EXPECT_EQ(friendClient->store->fetchMomentComments(postID).size(), 2u);

    // Unlike and delete: the others see both after their next sync.
    runTask(moments(*friendClient).likeMoment(postID, false));
    // The author removes a comment the friend wrote, which the owner of a post may do. The answer
    // to it stays, even though the comment it replies to is gone.
    runTask(moments(*author).deleteMomentComment(first, postID));
    runTask(moments(*friendClient).syncMomentInteractions(postID));
    friendView = friendClient->store->fetchMomentComments(postID);
    ASSERT_EQ(friendView.size(), 1u);
    EXPECT_EQ(friendView[0].text, QStringLiteral("thanks"));
    runTask(moments(*author).syncMomentInteractions(postID));
    EXPECT_TRUE(author->store->fetchMomentLikes(postID).empty());
    // The remaining comment is the author's, under the author's post, so the friend has no right
    // to delete it.
    EXPECT_THROW(runTask(moments(*friendClient).deleteMomentComment(friendView[0].commentID, postID)),
                 MomentCommentDeletionError);
}

TEST_F(MomentsEndToEndTest, TamperedPostsAreDropped)
{
    shareKey({friendClient->userID()}, *friendClient);
    const MomentEpochKeyRecord key = *author->store->fetchMomentEpochKey(author->userID(), 0);
    auto publish = [&](const QByteArray& plaintext, const QByteArray& sealingKey, bool signedByAuthor) {
        return publishByHand(*author, plaintext, sealingKey, signedByAuthor ? *author : *stranger);
    };
    // The bad posts each break one thing: the signature, the sealing key or the link's scheme. The
    // good post goes through the same helper, which shows that a handmade post is accepted when
    // nothing is wrong with it.
    const PostID good = publish(QByteArray(R"({"text":"ok"})"), key.mek, true);
    const PostID forged = publish(QByteArray(R"({"text":"forged"})"), key.mek, false);
    const PostID wrongKey = publish(QByteArray(R"({"text":"x"})"), QByteArray(32, 'k'), true);
    const PostID badLink = publish(QByteArray(R"({"link":{"url":"ftp://example.org"}})"), key.mek, true);

    // One post out of four is counted: a bad post is skipped without making the rest of the page
    // fail.
    EXPECT_EQ(runTask(moments(*friendClient).momentTimeline(0, 20, false)), 1);
    EXPECT_TRUE(friendClient->store->fetchMomentPost(good).has_value());
    for (const PostID& dropped : {forged, wrongKey, badLink})
        EXPECT_FALSE(friendClient->store->fetchMomentPost(dropped).has_value());
}

TEST_F(MomentsEndToEndTest, EachPostOfAPageIsStoredWithItsOwnContent)
{
    // The author is the friend's contact and the stranger is not: the author's eight posts are
    // checked ahead (on two threads where the pool has one to spare), the stranger's four only
    // once its directory has been fetched, in turn between them.
    shareKey({friendClient->userID()}, *friendClient);
    const QByteArray authorKey = author->store->fetchMomentEpochKey(author->userID(), 0)->mek;
    // The stranger never sends a key, so one is made up and written straight into the friend's
    // store; the stranger's posts are sealed with the same 32 bytes.
    const QByteArray strangerKey(32, 's');
    friendClient->store->insertMomentEpochKey({stranger->userID(), 0, strangerKey, 0, 1});
    struct Published {
        PostID postID;
        QString text;
        QByteArray plaintext;
    };
    std::vector<Published> published;
    for (int i = 0; i < 12; ++i) {
        // Indexes 2, 5, 8 and 11 belong to the stranger, so after every two posts by the author
        // comes one that takes the slower path.
        const bool byStranger = i % 3 == 2;
        MomentPostPayload payload;
        // The number makes each text unique, so content stored under the wrong post would be
        // noticed.
        payload.text = QString::fromUtf8("第 %1 条").arg(i);
        const QByteArray plaintext = payload.encoded();
        SessionClient& by = byStranger ? *stranger : *author;
        published.push_back({publishByHand(by, plaintext, byStranger ? strangerKey : authorKey, by), *payload.text,
                             plaintext});
    }

    // Twelve posts fit into a single page of 20, so both kinds are handled within one call.
    EXPECT_EQ(runTask(moments(*friendClient).momentTimeline(0, 20, false)), 12);
    for (const Published& post : published) {
        const std::optional<MomentPostRecord> stored = friendClient->store->fetchMomentPost(post.postID);
        ASSERT_TRUE(stored.has_value()) << post.text.toStdString();
        EXPECT_EQ(stored->text, post.text);
        EXPECT_EQ(stored->payload, post.plaintext);
    }
}

// A walk down the feed in pages of 20 over 45 posts: the second page reads the third ahead while
// it is checked and stored.
class MomentsFeedWalkTest : public MomentsEndToEndTest {
protected:
    MomentsFeedWalkTest()
    {
        // The base constructor has already set up server and clients. The key must be with the
        // friend before the walk starts, or the pages would yield no posts.
        shareKey({friendClient->userID()}, *friendClient);
        publishPosts(0, 45);
    }

    // Posts `from` up to `to`, each newer than the one before.
    void publishPosts(int from, int to)
    {
        const QByteArray key = author->store->fetchMomentEpochKey(author->userID(), 0)->mek;
        for (int i = from; i < to; ++i) {
            MomentPostPayload payload;
            payload.text = QString::fromUtf8("第 %1 条").arg(i);
            // Texts add up over several calls, so a test that publishes a second batch can still
            // check all posts against this map.
            texts.insert(publishByHand(*author, payload.encoded(), key, *author), *payload.text);
        }
        // Clearing the log at the end makes pageRequests count from the last batch onwards.
        server.control()->clearRequestLog();
    }

    // A cursor of 0 starts at the newest post; any other value asks for posts older than that
    // time.
    int page(qint64 before) { return runTask(moments(*friendClient).momentTimeline(before, 20, false)); }
    // Newest first, so back() is the oldest post held and its time is the cursor for the next
    // page. The limit of 100 is above the 75 posts a test publishes at most.
    std::vector<MomentPostRecord> stored() { return friendClient->store->fetchMomentPosts(100, std::nullopt, std::nullopt); }
    int pageRequests()
    {
        int count = 0;
        // The method and the exact path are both compared, so uploads and requests to paths below
        // /v1/moments are not counted as pages.
        for (const auto& request : server.control()->requestLog())
            count += request.method == QStringLiteral("GET") && request.path == QStringLiteral("/v1/moments") ? 1 : 0;
        return count;
    }

    QHash<PostID, QString> texts;
};

TEST_F(MomentsFeedWalkTest, EachPageIsAskedForOnceAndStoredWhole)
{
    EXPECT_EQ(page(0), 20);
    EXPECT_EQ(page(stored().back().createdAt), 20);
    EXPECT_EQ(page(stored().back().createdAt), 5);
    // Three pages cost three requests: the third call uses the page that was read ahead during the
    // second, and nothing is asked for after the short page of 5.
    EXPECT_EQ(pageRequests(), 3);
    const std::vector<MomentPostRecord> posts = stored();
    ASSERT_EQ(posts.size(), 45u);
    for (const MomentPostRecord& post : posts)
        EXPECT_EQ(post.text, texts.value(post.postID));
}

TEST_F(MomentsFeedWalkTest, PagesReadAheadOfTheWalkAreEachAskedForOnceAndStoredInTurn)
{
    // Together with the constructor's 45 this makes 75 posts, so the walk has pages of 20, 20, 20
    // and 15 and several of them are read ahead.
    publishPosts(45, 75);

    EXPECT_EQ(page(0), 20);
    for (const int expected : {20, 20, 15}) {
        EXPECT_EQ(page(stored().back().createdAt), expected);
        // Newest first, none left out or stored twice.
        const std::vector<MomentPostRecord> posts = stored();
        EXPECT_TRUE(std::is_sorted(posts.begin(), posts.end(),
                                   [](const auto& a, const auto& b) { return a.createdAt > b.createdAt; }));
    }
    // One request for each of the four pages; a page fetched ahead and then fetched again by the
    // walk would raise the count.
    EXPECT_EQ(pageRequests(), 4);
    const std::vector<MomentPostRecord> posts = stored();
    ASSERT_EQ(posts.size(), 75u);
    for (const MomentPostRecord& post : posts)
        EXPECT_EQ(post.text, texts.value(post.postID));
}

// A page read ahead is checked with the keys held as it arrived; a key written before the walk
// takes the page is the one its posts are opened with.
TEST_F(MomentsFeedWalkTest, AKeyReplacedAfterAPageReadAheadArrivedIsTheOneItsPostsAreOpenedWith)
{
    if (QThreadPool::globalInstance()->maxThreadCount() < 2)
        GTEST_SKIP() << "pages are checked as they arrive only with a thread to spare";
    // The extra posts are needed so that a fourth page exists, because the request for it is the
    // signal this test waits for. With 45 posts the third page would be the last.
    publishPosts(45, 75);
    EXPECT_EQ(page(0), 20);
    EXPECT_EQ(page(stored().back().createdAt), 20);
    // The fourth page is asked for once the third arrived and was checked ahead.
    QTimer givingUp;
    givingUp.setSingleShot(true);
    givingUp.start(std::chrono::seconds(30));
    // Reading ahead goes on in the event loop, so the test has to keep it running.
    // WaitForMoreEvents sleeps until something happens, and the timer's own timeout counts as an
    // event, so the loop ends after 30 seconds at the latest.
    while (pageRequests() < 4 && givingUp.isActive())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    ASSERT_EQ(pageRequests(), 4);
    // The replacement has the same author and epoch but different bytes, so the real posts can no
    // longer be opened with it.
    friendClient->store->saveMomentEpochKey({author->userID(), 0, QByteArray(32, 'n'), 0, 1});

    // Had the results of the early check been kept, this would be 20. A count of 0 shows that the
    // posts were opened again with the new key, and the 40 posts of the first two pages stay as
    // they are.
    EXPECT_EQ(page(stored().back().createdAt), 0);
    EXPECT_EQ(stored().size(), 40u);
}

TEST_F(MomentsFeedWalkTest, AnotherCursorThanTheOneReadAheadIsAskedForAgain)
{
    EXPECT_EQ(page(0), 20);
    EXPECT_EQ(page(stored().back().createdAt), 20);
    // The 30th post's time: the 15 posts older than it, not the 5 of the page read ahead.
    EXPECT_EQ(page(stored()[29].createdAt), 15);
    // Ten of those 15 posts were already stored by the second page, yet the call counted them.
    // They are not stored twice, so the total is 40 plus 5.
    EXPECT_EQ(stored().size(), 45u);
}

TEST_F(MomentsEndToEndTest, RotationAfterRemovingAFriendExcludesThemFromNewPosts)
{
    auto second = client(QStringLiteral("second"));
    befriend(*second);
    shareKey({friendClient->userID(), second->userID()}, *second);
    // shareKey waited for the second friend alone, so the first one's key needs its own wait.
    waitForKey(*friendClient, 0);
    const PostID before = runTask(moments(*author).publishMoment(
        QStringLiteral("old"), {}, {friendClient->userID(), second->userID()}, std::nullopt, std::nullopt, 180));

    // The second friend is removed: a new epoch goes to the remaining friend only.
    EXPECT_EQ(runTask(moments(*author).rotateMomentsEpoch(QString::fromUtf8("删除了好友"))).epochID, 1);
    shareKey({friendClient->userID()}, *friendClient);
    const PostID after = runTask(moments(*author).publishMoment(QStringLiteral("new"), {}, {friendClient->userID()},
                                                                std::nullopt, std::nullopt, 180));

    // From here on the second friend is served the new post as well, so the count of 1 below comes
    // from lacking the key of epoch 1. The old post still opens with the key of epoch 0.
    server.control()->setServeEveryPostToEveryone(true);
    EXPECT_EQ(runTask(moments(*friendClient).momentTimeline(0, 20, false)), 2);
    EXPECT_EQ(runTask(moments(*second).momentTimeline(0, 20, false)), 1);
    // As with the stranger, a request for the new key and any answer must have been handled before
    // its absence is checked.
    roundTrip(*second, *author);
    roundTrip(*author, *second);
    EXPECT_TRUE(second->store->fetchMomentPost(before).has_value());
    EXPECT_FALSE(second->store->fetchMomentPost(after).has_value());
    EXPECT_FALSE(second->store->fetchMomentEpochKey(author->userID(), 1).has_value());
}

TEST_F(MomentsEndToEndTest, ADroppedKeyMessageIsRecoveredByAKeyRequest)
{
    // The fault is in force just while the key is sent. It is lifted before the post goes out, so
    // that the answer to the friend's later request can get through.
    server.control()->setDeliveryFault(friendClient->deviceID().hex(), testserver::TestControl::DeliveryFault::Drop);
    runTask(moments(*author).sendMomentsKey({friendClient->userID()}));
    server.control()->setDeliveryFault(friendClient->deviceID().hex(), testserver::TestControl::DeliveryFault::None);
    const PostID postID = runTask(moments(*author).publishMoment(QStringLiteral("later"), {}, {friendClient->userID()},
                                                                 std::nullopt, std::nullopt, 180));

    // The first refresh cannot open the post, but it makes the friend ask the author for the key.
    // Once that has arrived, a second refresh is needed to store the post.
    EXPECT_EQ(runTask(moments(*friendClient).momentTimeline(0, 20, false)), 0);
    waitForKey(*friendClient, 0);
    EXPECT_EQ(runTask(moments(*friendClient).momentTimeline(0, 20, false)), 1);
    EXPECT_TRUE(friendClient->store->fetchMomentPost(postID).has_value());
}

TEST_F(MomentsEndToEndTest, DeletedPostsArePrunedInPagesOf500)
{
    shareKey({friendClient->userID()}, *friendClient);
    const PostID kept = runTask(moments(*author).publishMoment(QStringLiteral("kept"), {}, {friendClient->userID()},
                                                               std::nullopt, std::nullopt, 180));
    const PostID removed = runTask(moments(*author).publishMoment(QStringLiteral("gone"), {}, {friendClient->userID()},
                                                                  std::nullopt, std::nullopt, 180));
    EXPECT_EQ(runTask(moments(*friendClient).momentTimeline(0, 20, false)), 2);
    // Deleting is reserved for the post's author, and the friend's attempt must leave the post in
    // place for the steps that follow.
    EXPECT_THROW(runTask(moments(*friendClient).deleteMomentPost(removed)), MomentsError);
    runTask(moments(*author).deleteMomentPost(removed));
    EXPECT_FALSE(author->store->fetchMomentPost(removed).has_value());
    // Deleting again: the server answers 404 and lists the post as deleted.
    author->store->saveMomentPost({removed, author->userID(), 0, 1, std::nullopt, std::nullopt, true, 1});
    // The row was put back into the author's store so that there is a local post to delete again.
    // Returning without an exception is what is checked here.
    runTask(moments(*author).deleteMomentPost(removed));

    // 499 posts the server never had, beside the two real ones: two requests of 500 and 1 ids.
    for (int i = 0; i < 499; ++i)
        friendClient->store->saveMomentPost({PostID::random(), author->userID(), 0, 1000 + i, std::nullopt,
                                             std::nullopt, true, 1});
    server.control()->clearRequestLog();
    runTask(moments(*friendClient).pruneDeletedMomentPosts());
    int requests = 0;
    for (const auto& request : server.control()->requestLog())
        requests += request.path == QStringLiteral("/v1/moments/posts/deleted") ? 1 : 0;
    // The friend holds 2 + 499 = 501 posts, one more than fits into a request, which is the
    // smallest number that makes a second request necessary.
    EXPECT_EQ(requests, 2);
    // The limit of 1000 is well above the 501 rows, so a post that wrongly survived would be seen.
    // Both the deleted post and those unknown to the server must be gone.
    const auto left = friendClient->store->fetchMomentPosts(1000, std::nullopt, std::nullopt);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].postID, kept);
}

TEST_F(MomentsEndToEndTest, MediaFailuresEndInTheirStates)
{
    shareKey({friendClient->userID()}, *friendClient);
    const PostID postID = runTask(moments(*author).publishMoment(
        std::nullopt, {picture(QStringLiteral("a.png"), Qt::green), picture(QStringLiteral("b.png"), Qt::yellow)},
        {friendClient->userID()}, std::nullopt, std::nullopt, 180));
    ASSERT_EQ(runTask(moments(*friendClient).momentTimeline(0, 20, false)), 1);
    const std::vector<MomentAttachmentRecord> media = friendClient->store->fetchMomentAttachments(postID);
    ASSERT_EQ(media.size(), 2u);
    server.control()->expireBlob(media[0].blobID.hex());
    server.control()->corruptBlob(media[1].blobID.hex());

    // Both downloads fail, but they end in different states: the expired blob is marked as gone,
    // the corrupted one as failed and so open to another try.
    EXPECT_EQ(runTask(moments(*friendClient).downloadMomentImages({})), 2);
    EXPECT_EQ(friendClient->store->fetchMomentAttachment(media[0].blobID)->state, MomentAttachmentRecord::goneFromServer);
    EXPECT_EQ(friendClient->store->fetchMomentAttachment(media[1].blobID)->state, MomentAttachmentRecord::failed);
    // A blob gone on the server is asked for once per session; the failed one again.
    server.control()->clearRequestLog();
    // The count drops from 2 to 1 because the blob that is gone is skipped and no longer counted
    // as a failure.
    EXPECT_EQ(runTask(moments(*friendClient).downloadMomentImages({})), 1);
    for (const auto& request : server.control()->requestLog())
        EXPECT_FALSE(request.path.contains(media[0].blobID.hex()));
    // Asking for one picture directly still reports the server's answer. A try block is used
    // instead of EXPECT_THROW so that the status can be checked too.
    try {
        runTask(moments(*friendClient).momentImage(media[0].blobID));
        ADD_FAILURE() << "an expired blob downloaded";
    } catch (const APIClient::APIError& error) {
        EXPECT_EQ(error.status(), 404);
    }
}

TEST_F(MomentsEndToEndTest, AVideoPostCarriesItsPosterAndMetadata)
{
    shareKey({friendClient->userID()}, *friendClient);
    const QString clip = video(QStringLiteral("clip.WEBM"));
    QList<std::pair<QString, double>> steps;
    const PostID postID = runTask(moments(*author).publishMoment(
        std::nullopt, {}, {friendClient->userID()}, clip, std::nullopt, 180,
        [&](const QString& text, double fraction) { steps.append({text, fraction}); }));
    // A lower bound, because the number of upload reports in between is not fixed by this test.
    ASSERT_GE(steps.size(), 5);
    EXPECT_EQ(steps.front(), std::make_pair(QString::fromUtf8("正在处理并上传视频…"), 0.1));
    for (const auto& [text, fraction] : steps) {
        if (text == QString::fromUtf8("正在上传视频…")) {
            // Upload progress is mapped onto the part of the bar between 0.2 and 0.7, leaving room
            // for the processing before it and the publishing after it.
            EXPECT_GE(fraction, 0.2);
            EXPECT_LE(fraction, 0.7);
        }
    }
    EXPECT_EQ(steps.last().first, QString::fromUtf8("已发布"));
    // The draft folders and scratch files are gone.
    EXPECT_TRUE(QDir(author->session->vault().scratch()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());

    ASSERT_EQ(runTask(moments(*friendClient).momentTimeline(0, 20, false)), 1);
    const MomentPostPayload content = MomentPostPayload::decode(*friendClient->store->fetchMomentPost(postID)->payload);
    // Both parts are dereferenced below, so the test has to stop here if either is missing.
    ASSERT_TRUE(content.video && content.videoPoster);
    EXPECT_EQ(content.video->w, 320);
    EXPECT_EQ(content.video->h, 240);
    // The clip lasts half a second; 100 ms either way allows for rounding in how the duration is
    // measured.
    EXPECT_GE(*content.video->durMs, 400);
    EXPECT_LE(*content.video->durMs, 600);
    EXPECT_EQ(content.video->mime, QStringLiteral("video/webm"));
    EXPECT_EQ(content.video->name, QStringLiteral("clip.WEBM"));
    EXPECT_EQ(content.videoPoster->name, QStringLiteral("video-poster.jpg"));
    EXPECT_EQ(content.videoPoster->mime, QStringLiteral("image/jpeg"));
    EXPECT_EQ(content.videoPoster->w, 320);
    EXPECT_EQ(content.videoPoster->h, 240);

    EXPECT_EQ(runTask(moments(*friendClient).downloadMomentImages({})), 0);
    const std::vector<MomentAttachmentRecord> media = friendClient->store->fetchMomentAttachments(postID);
    ASSERT_EQ(media.size(), 2u);
    // The video is stored first and its poster second. The clip arrives byte for byte, while the
    // poster is made during publishing, so it can only be checked by its size and type.
    EXPECT_EQ(fileBytes(*moments(*friendClient).cachedMomentImageURL(media[0])), fileBytes(clip));
    const QImage poster(*moments(*friendClient).cachedMomentImageURL(media[1]));
    EXPECT_EQ(poster.size(), QSize(320, 240));
    EXPECT_TRUE(moments(*friendClient).cachedMomentImageURL(media[1])->endsWith(QStringLiteral(".jpg")));

    // A file that is no video is refused before anything is uploaded.
    server.control()->clearRequestLog();
    // The file is a PNG under an .mp4 name, so the extension alone must not get it accepted. The
    // log checked afterwards shows that no blob request was made before the refusal.
    EXPECT_THROW(runTask(moments(*author).publishMoment(std::nullopt, {}, {}, picture(QStringLiteral("p.mp4"), Qt::red),
                                                        std::nullopt, 180)),
                 MomentVideoImport::ImportError);
    for (const auto& request : server.control()->requestLog())
        EXPECT_FALSE(request.path.startsWith(QStringLiteral("/v1/blobs"))) << request.path.toStdString();
}

} // namespace
} // namespace tessarin

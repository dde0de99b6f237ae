/*
 * Checks who may see, page through, comment on and delete moments. Alice is the only author, the
 * friend is put in the audience of chosen posts, and the stranger never is. Tests publish through
 * one helper and read back through another that returns post ids in served order, so one list
 * comparison covers visibility and ordering together. Open sockets show who is told about a
 * change.
 */
#include "tests/testserver/ServerFixture.h"

#include "TessarinCore/Protocol/Frame.h"

#include <QDateTime>
#include <QJsonArray>

namespace tessarin::testserver::test {
namespace {

class MomentServiceTest : public ServerFixture {
protected:
    void SetUp() override
    {
        ServerFixture::SetUp();
        alice = signedUp(QStringLiteral("alice"));
        friendOfAlice = signedUp(QStringLiteral("friend"));
        stranger = signedUp(QStringLiteral("stranger"));
    }
    // Publishes as alice and returns the new post id. An expiresAt of 0 means one day from now
    // (86400000 ms). The remaining fields are fixed, and the listing check further down relies on
    // the same values.
    QString publish(const QStringList& audience, qint64 expiresAt = 0)
    {
        const QString postId = PostID::random().hex();
        const HttpResult result = call(QStringLiteral("POST"), QStringLiteral("/v1/moments"),
                                       {{QStringLiteral("postId"), postId},
                                        {QStringLiteral("epochId"), 3},
                                        {QStringLiteral("hdr"), QStringLiteral("aGRy")},
                                        {QStringLiteral("ct"), QStringLiteral("Y3Q=")},
                                        {QStringLiteral("sig"), QStringLiteral("c2ln")},
                                        {QStringLiteral("audience"), QJsonArray::fromStringList(audience)},
                                        {QStringLiteral("expiresAt"), expiresAt ? expiresAt : QDateTime::currentMSecsSinceEpoch() + 86400000}},
                                       alice.device().token);
        // EXPECT is needed because gtest's ASSERT macros cannot be used in a function that returns
        // a value. The id is therefore returned even if the server refused the post.
        EXPECT_EQ(result.status, 204) << result.body.constData();
        return postId;
    }
    // Keeps the order of the response, since the tests compare against lists that run from newest
    // to oldest.
    QStringList timeline(const TestAccount& who, const QString& query = QStringLiteral("?limit=20"))
    {
        QStringList ids;
        const QJsonObject page = call(QStringLiteral("GET"), QStringLiteral("/v1/moments") + query, {}, who.devices[0].token).json();
        for (const QJsonValue post : page.value(QStringLiteral("posts")).toArray())
            ids.append(post.toObject().value(QStringLiteral("postId")).toString());
        return ids;
    }

    TestAccount alice;
    TestAccount friendOfAlice;
    TestAccount stranger;
};

TEST_F(MomentServiceTest, ServesPostsToTheirAudienceOnlyNewestFirst)
{
    // Both sockets are opened before anything is published, so that they are connected when the
    // change notices go out.
    TestSocket friendSocket(server->baseUrl());
    TestSocket strangerSocket(server->baseUrl());
    ASSERT_TRUE(friendSocket.open(friendOfAlice.device().token));
    ASSERT_TRUE(strangerSocket.open(stranger.device().token));

    const QString older = publish({friendOfAlice.userId});
    const QString ownOnly = publish({});
    const QString newer = publish({friendOfAlice.userId});
    // The server accepts a post whose expiry is already past. It only stays out of the timelines.
    publish({friendOfAlice.userId}, QDateTime::currentMSecsSinceEpoch() - 1000); // already expired

    EXPECT_EQ(timeline(friendOfAlice), (QStringList{newer, older}));
    // The author sees her post with an empty audience, but not the expired one.
    EXPECT_EQ(timeline(alice), (QStringList{newer, ownOnly, older}));
    EXPECT_TRUE(timeline(stranger).isEmpty());
    // Three of the four posts name the friend: older, newer and the expired one, which is still
    // announced. The post with an empty audience sends the friend nothing, and the stranger gets
    // no frame at all.
    EXPECT_EQ(friendSocket.drain().count(Frame::make(Frame::Type::momentsChanged, {})), 3);
    EXPECT_TRUE(strangerSocket.drain().isEmpty());

    // Paging with the creation time of the last post seen: a page of one passes over the
    // posts the reader may not see.
    const QJsonObject first = call(QStringLiteral("GET"), QStringLiteral("/v1/moments?limit=1"), {}, friendOfAlice.device().token).json();
    const qint64 before = first.value(QStringLiteral("posts")).toArray()[0].toObject().value(QStringLiteral("createdAt")).toInteger();
    // Listed a second time (and to a second reader) a post carries every field as published.
    const QJsonObject listed = first.value(QStringLiteral("posts")).toArray()[0].toObject();
    // Compares the whole object, so an additional key would fail the test as well. The audience
    // and the expiry are thus not part of what a reader is given.
    EXPECT_EQ(listed, (QJsonObject{{QStringLiteral("postId"), newer},
                                   {QStringLiteral("authorUid"), alice.userId},
                                   {QStringLiteral("epochId"), 3},
                                   {QStringLiteral("hdr"), QStringLiteral("aGRy")},
                                   {QStringLiteral("ct"), QStringLiteral("Y3Q=")},
                                   {QStringLiteral("sig"), QStringLiteral("c2ln")},
                                   {QStringLiteral("createdAt"), before}}));
    // The bound is exclusive, so newer itself is not repeated. Between it and older lies ownOnly,
    // which the friend may not see. The limit of 1 has to count visible posts, otherwise this page
    // would come back empty.
    EXPECT_EQ(timeline(friendOfAlice, QStringLiteral("?limit=1&before=%1").arg(before)), QStringList{older});
    // With the same bound alice also gets ownOnly, which shows that it lies inside the range the
    // friend's page passed over.
    EXPECT_EQ(timeline(alice, QStringLiteral("?limit=5&before=%1").arg(before)), (QStringList{ownOnly, older}));

    // Comments and likes of a hidden post look like a missing post.
    const QString commentPath = QStringLiteral("/v1/moments/%1/comments").arg(older);
    const QJsonObject comment{{QStringLiteral("commentId"), CommentID::random().hex()},
                              {QStringLiteral("hdr"), QStringLiteral("aA==")},
                              {QStringLiteral("ct"), QStringLiteral("Yw==")},
                              {QStringLiteral("sig"), QStringLiteral("cw==")}};
    // The friend posts the same body with the same comment id afterwards and gets 204, so the
    // refused attempt must not have stored it. Alice then finds exactly one comment.
    EXPECT_EQ(call(QStringLiteral("POST"), commentPath, comment, stranger.device().token).status, 404);
    EXPECT_EQ(call(QStringLiteral("GET"), commentPath, {}, stranger.device().token).status, 404);
    EXPECT_EQ(call(QStringLiteral("POST"), commentPath, comment, friendOfAlice.device().token).status, 204);
    EXPECT_EQ(call(QStringLiteral("GET"), commentPath, {}, alice.device().token).json().value(QStringLiteral("comments")).toArray().size(), 1);

    // Asked by alice, the author, about another reader. The answer follows the audience of the
    // post.
    const auto access = [&](const TestAccount& reader) {
        return call(QStringLiteral("GET"), QStringLiteral("/v1/moments/%1/key-access/%2").arg(older, reader.userId), {}, alice.device().token)
            .json().value(QStringLiteral("allowed")).toBool();
    };
    EXPECT_TRUE(access(friendOfAlice));
    EXPECT_FALSE(access(stranger));
}

TEST_F(MomentServiceTest, ServeEveryPostModeHandsPostsToEveryone)
{
    const QString post = publish({friendOfAlice.userId});
    // Switched on after the post was published for the friend only, so the mode has to act when
    // posts are read and not when they are stored.
    control().setServeEveryPostToEveryone(true);
    EXPECT_EQ(timeline(stranger), QStringList{post});
}

TEST_F(MomentServiceTest, DeletionAndPresenceQueries)
{
    const QString kept = publish({friendOfAlice.userId});
    const QString removed = publish({friendOfAlice.userId});
    // The friend may see the post but did not write it, hence 403 here and not the 404 a hidden
    // post gives.
    EXPECT_EQ(call(QStringLiteral("DELETE"), QStringLiteral("/v1/moments/") + removed, {}, friendOfAlice.device().token).status, 403);
    EXPECT_EQ(call(QStringLiteral("DELETE"), QStringLiteral("/v1/moments/") + removed, {}, alice.device().token).status, 204);
    EXPECT_EQ(timeline(friendOfAlice), QStringList{kept});

    const QJsonArray asked{kept, removed};
    const QJsonArray deleted = call(QStringLiteral("POST"), QStringLiteral("/v1/moments/posts/deleted"), {{QStringLiteral("postIds"), asked}},
                                    friendOfAlice.device().token)
                                   .json().value(QStringLiteral("deletedPostIds")).toArray();
    // The answer holds only those of the asked ids that were deleted. The post that still exists
    // is left out.
    EXPECT_EQ(deleted, QJsonArray{removed});

    QJsonArray tooMany;
    // Tests both sides of the limit: 501 ids are refused, and after removeLast the remaining 500
    // are accepted. The ids are random, so unknown posts are no error in this query.
    for (int i = 0; i < 501; ++i)
        tooMany.append(PostID::random().hex());
    EXPECT_EQ(call(QStringLiteral("POST"), QStringLiteral("/v1/moments/posts/deleted"), {{QStringLiteral("postIds"), tooMany}},
                   friendOfAlice.device().token).status, 400);
    tooMany.removeLast();
    EXPECT_EQ(call(QStringLiteral("POST"), QStringLiteral("/v1/moments/posts/deleted"), {{QStringLiteral("postIds"), tooMany}},
                   friendOfAlice.device().token).status, 200);

    const QString commentId = CommentID::random().hex();
    ASSERT_EQ(call(QStringLiteral("POST"), QStringLiteral("/v1/moments/%1/comments").arg(kept),
                   {{QStringLiteral("commentId"), commentId}, {QStringLiteral("hdr"), QStringLiteral("aA==")},
                    {QStringLiteral("ct"), QStringLiteral("Yw==")}, {QStringLiteral("sig"), QStringLiteral("cw==")}},
                   friendOfAlice.device().token).status, 204);
    const QString presencePath = QStringLiteral("/v1/moments/%1/comments/presence").arg(kept);
    // Asks for one stored comment and one random id. Only the stored one may come back.
    const QJsonArray existing = call(QStringLiteral("POST"), presencePath,
                                     {{QStringLiteral("commentIds"), QJsonArray{commentId, CommentID::random().hex()}}}, alice.device().token)
                                    .json().value(QStringLiteral("existingCommentIds")).toArray();
    EXPECT_EQ(existing, QJsonArray{commentId});
    // The friend wrote this comment and alice deletes it, so the author of a post may remove other
    // people's comments from it.
    ASSERT_EQ(call(QStringLiteral("DELETE"), QStringLiteral("/v1/moments/%1/comments/%2").arg(kept, commentId), {}, alice.device().token).status, 204);
    EXPECT_TRUE(call(QStringLiteral("POST"), presencePath, {{QStringLiteral("commentIds"), QJsonArray{commentId}}}, alice.device().token)
                    .json().value(QStringLiteral("existingCommentIds")).toArray().isEmpty());
}

} // namespace
} // namespace tessarin::testserver::test

// Which comments and posts still exist, the 500-id limits and comment deletion.
#include "tests/kit/API/APIClientFixture.h"

#include "TessarinCore/Protocol/ProtoError.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

using namespace tessarin;
using namespace tessarin::test;

namespace {
class MomentPresenceEndpointsTest : public APIClientFixture {
protected:
    // The presence calls are made as a signed-in user, so the token is set before a test body
    // runs.
    MomentPresenceEndpointsTest() { signIn(); }
    const PostID post = PostID::fromHex(kOtherHex);
    const QString presencePath = "/v1/moments/" + kOtherHex + "/comments/presence";

    // The tag selects the id type, so one helper fills lists of comment ids and of post ids.
    // Random ids make a repeat within a list practically impossible, so 501 entries also means 501
    // different ids.
    template <typename Tag>
    static QList<TypedID<Tag>> ids(int count)
    {
        QList<TypedID<Tag>> out;
        for (int i = 0; i < count; ++i)
            out.append(TypedID<Tag>::random());
        return out;
    }
    // The texts go into the array unchecked, which lets the tests answer with upper-case, repeated
    // or malformed ids.
    static QByteArray answer(const char* key, const QStringList& texts)
    {
        return QJsonDocument(QJsonObject{{key, QJsonArray::fromStringList(texts)}}).toJson();
    }
};
} // namespace

TEST_F(MomentPresenceEndpointsTest, RefusesMoreThan500IdsBeforeSending)
{
    // Exactly 500 is still allowed and goes out as one request holding the full list; it is
    // neither cut nor split.
    server.enqueue(200, answer("existingCommentIds", {}));
    EXPECT_TRUE(run(client->existingMomentComments(ids<IDTag::Comment>(500), post)).isEmpty());
    EXPECT_EQ(server.last().json()["commentIds"].toArray().size(), 500);
    server.enqueue(200, answer("deletedPostIds", {}));
    EXPECT_TRUE(run(client->deletedMomentPosts(ids<IDTag::Post>(500))).isEmpty());
    EXPECT_EQ(server.last().json()["postIds"].toArray().size(), 500);

    // The count is taken after the two accepted requests. If it is unchanged after the calls with
    // 501 ids, they were refused on the client side and nothing reached the server, which is also
    // why no answer is queued for them.
    const qsizetype sent = server.requests().size();
    EXPECT_EQ(apiFailure(client->existingMomentComments(ids<IDTag::Comment>(501), post)).text(), "评论存在性请求超出上限");
    EXPECT_EQ(apiFailure(client->deletedMomentPosts(ids<IDTag::Post>(501))).text(), "动态删除状态请求超出上限");
    EXPECT_EQ(server.requests().size(), sent);
}

TEST_F(MomentPresenceEndpointsTest, EmptyRequestsDiffer)
{
    // An empty comment list is still sent, with an empty array in the body.
    server.enqueue(200, answer("existingCommentIds", {}));
    EXPECT_TRUE(run(client->existingMomentComments({}, post)).isEmpty());
    EXPECT_EQ(server.last().method, "POST");
    EXPECT_EQ(server.last().path, presencePath);
    EXPECT_EQ(server.last().json(), (QJsonObject{{"commentIds", QJsonArray{}}}));

    // With nothing requested, no id can be a legitimate answer, so even a single well-formed one
    // is refused.
    server.enqueue(200, answer("existingCommentIds", {kUserHex}));
    EXPECT_EQ(apiFailure(client->existingMomentComments({}, post)).text(), "评论存在性响应包含未请求的标识");

    // For posts an empty list returns an empty result at once, without a request. A caller can't
    // count on both calls reaching the server.
    const qsizetype sent = server.requests().size();
    EXPECT_TRUE(run(client->deletedMomentPosts({})).isEmpty());
    EXPECT_EQ(server.requests().size(), sent);
}

TEST_F(MomentPresenceEndpointsTest, AcceptsOnlyRequestedIds)
{
    const CommentID a = CommentID::fromHex(kUserHex);
    const CommentID b = CommentID::fromHex(kDeviceHex);
    // Both texts are the same id in different case and parse to a. The comment result keeps the
    // repeat, and b is simply missing because the answer doesn't name it.
    server.enqueue(200, answer("existingCommentIds", {kUserHex, kUserHex.toUpper()}));
    EXPECT_EQ(run(client->existingMomentComments({a, b}, post)), (QList<CommentID>{a, a})) << "duplicates kept";
    EXPECT_EQ(server.last().json(), (QJsonObject{{"commentIds", QJsonArray{kUserHex, kDeviceHex}}}));

    // One foreign id spoils the whole answer: the requested kUserHex beside it isn't returned
    // either.
    server.enqueue(200, answer("existingCommentIds", {kUserHex, kOtherHex}));
    EXPECT_EQ(apiFailure(client->existingMomentComments({a, b}, post)).text(), "评论存在性响应包含未请求的标识");

    // Both entries are bad here, one unreadable and one not requested, so the type of the error
    // tells which check came first.
    server.enqueue(200, answer("existingCommentIds", {"xyz", kOtherHex}));
    EXPECT_EQ(failure<ProtoError>(client->existingMomentComments({a, b}, post)).kind(), ProtoError::Kind::malformed)
        << "a malformed id fails before the membership check";

    server.enqueue(200, R"({"existing":[]})");
    EXPECT_EQ(apiFailure(client->existingMomentComments({a}, post)).text(),
              presencePath + R"(: missing key "existingCommentIds")");

    const PostID p = PostID::fromHex(kUserHex);
    const PostID q = PostID::fromHex(kDeviceHex);
    // Three texts name two ids, since the upper-case one is p again. Unlike the comment call, this
    // one removes repeats, so two ids come back.
    server.enqueue(200, answer("deletedPostIds", {kUserHex, kUserHex.toUpper(), kDeviceHex}));
    QList<PostID> deleted = run(client->deletedMomentPosts({p, q}));
    // The call promises no order for the deleted posts, so the result is sorted before the
    // comparison; the expected list has p before q for the same reason.
    std::sort(deleted.begin(), deleted.end());
    EXPECT_EQ(deleted, (QList<PostID>{p, q})) << "each once";
    EXPECT_EQ(server.last().path, "/v1/moments/posts/deleted");
    EXPECT_EQ(server.last().json(), (QJsonObject{{"postIds", QJsonArray{kUserHex, kDeviceHex}}}));

    // The membership rule is the same as for comments, only the message differs.
    server.enqueue(200, answer("deletedPostIds", {kOtherHex}));
    EXPECT_EQ(apiFailure(client->deletedMomentPosts({p})).text(), "动态删除状态响应包含未请求的标识");
    server.enqueue(200, "{}");
    EXPECT_EQ(apiFailure(client->deletedMomentPosts({p})).text(),
              R"(/v1/moments/posts/deleted: missing key "deletedPostIds")");
}

TEST_F(MomentPresenceEndpointsTest, DeletesAComment)
{
    server.enqueue(204, "");
    run(client->deleteMomentComment(CommentID::fromHex(kUserHex), post));
    EXPECT_EQ(server.last().method, "DELETE");
    // The path puts the post id before the comment id, the reverse of the argument order in the
    // call.
    EXPECT_EQ(server.last().path, "/v1/moments/" + kOtherHex + "/comments/" + kUserHex);
}

// Moments posts, comments, attestations and likes, with the older comment and like keys.
#include "tests/kit/API/APIClientFixture.h"

#include "TessarinCore/Json/JsonReader.h"
#include "TessarinKit/API/MomentRecords.h"

#include <functional>

using namespace tessarin;
using namespace tessarin::test;

namespace {
// Keeps one post id and one comment id that the tests send, and their hex forms reappear in the
// expected paths.
class MomentEndpointsTest : public APIClientFixture {
protected:
    // Signing in here means a test body starts with a token already set; the Authorization check
    // in the send test depends on it.
    MomentEndpointsTest() { signIn(); }
    const PostID post = PostID::fromHex(kOtherHex);
    const CommentID commentID = CommentID::fromHex(kDeviceHex);
};

// A post as the server returns it. The fields hdr, ct and sig stay Base64 text in the record, so
// the tests compare them with "aA==" and not with the decoded byte.
const QByteArray kPost = R"({"postId":"p","authorUid":"a","epochId":3,"hdr":"aA==","ct":"Yw==","sig":"cw==","createdAt":5})";

// Takes the commenter members as raw JSON text, so a case can leave them out, double them or give
// them the wrong type. The text must hold at least one member and no outer commas, because the
// surrounding pieces add a comma on both sides.
QByteArray comment(const char* commenterKeys)
{
    return QByteArray(R"({"commentId":"c","postId":"p",)") + commenterKeys + R"(,"hdr":"aA==","ct":"Yw==","sig":"cw==","createdAt":5})";
}
} // namespace

// Runs each table entry against a queued 204 and then compares the request the server recorded:
// method, path, body and token.
TEST_F(MomentEndpointsTest, SendsPostsCommentsAttestationsAndLikes)
{
    struct Case {
        const char* name;
        // The client is passed in as an argument, so the table holds only ids and literals and the
        // loop decides which client runs the call.
        std::function<QCoro::Task<void>(APIClient&)> call;
        QByteArray method;
        QString path;
        QJsonObject body;
    };
    // A lambda can't capture a member by name, only through this. These local copies let the cases
    // capture the ids by value.
    const PostID p = post;
    const CommentID c = commentID;
    const Case cases[] = {
        {"publish",
         [p](APIClient& api) {
             // 4294967295 is the largest 32-bit unsigned value. It has to arrive in the JSON as
             // that number and not wrap to -1, which is why the expected body spells it as a
             // 64-bit literal. The byte fields are Base64 encoded on the way out: "h" becomes
             // "aA==". The audience keeps its order.
             return api.publishMoment(p, 4294967295u, "h", "c", "s", {UserID::fromHex(kUserHex), UserID::fromHex(kOtherHex)},
                                      1700000000000);
         },
         "POST", "/v1/moments",
         QJsonObject{{"postId", kOtherHex}, {"epochId", 4294967295LL}, {"hdr", "aA=="}, {"ct", "Yw=="}, {"sig", "cw=="},
                     {"audience", QJsonArray{kUserHex, kOtherHex}}, {"expiresAt", 1700000000000LL}}},
        {"comment", [p, c](APIClient& api) { return api.postMomentComment(p, c, "h", "c", "s"); }, "POST",
         "/v1/moments/" + kOtherHex + "/comments",
         QJsonObject{{"commentId", kDeviceHex}, {"hdr", "aA=="}, {"ct", "Yw=="}, {"sig", "cw=="}}},
        {"attest", [c](APIClient& api) { return api.attestMomentComment(c, "a"); }, "POST",
         "/v1/moments/comments/" + kDeviceHex + "/attest", QJsonObject{{"attestation", "YQ=="}}},
        {"like", [p](APIClient& api) { return api.likeMoment(p, "l"); }, "PUT", "/v1/moments/" + kOtherHex + "/like",
         QJsonObject{{"ct", "bA=="}}},
        {"unlike", [p](APIClient& api) { return api.unlikeMoment(p); }, "DELETE", "/v1/moments/" + kOtherHex + "/like", {}},
        {"delete", [p](APIClient& api) { return api.deleteMoment(p); }, "DELETE", "/v1/moments/" + kOtherHex, {}},
    };
    // This c hides the CommentID of the same name above; the lambdas are unaffected, as they hold
    // their own copies.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The answer has no body, so these calls must finish on the status alone without trying to
        // decode anything.
        server.enqueue(204, "");
        run(c.call(*client));
        EXPECT_EQ(server.last().method, c.method);
        EXPECT_EQ(server.last().path, c.path);
        // The two DELETE cases leave body as {}, so for them the recorded JSON must be an empty
        // object.
        EXPECT_EQ(server.last().json(), c.body);
        EXPECT_EQ(server.last().header("Authorization"), "Bearer tok-123");
    }
}

TEST_F(MomentEndpointsTest, PagesTheTimeline)
{
    // A before of 0 or -1 is left out of the query, while a positive one follows the limit. The
    // limit is sent even when it is 0, unlike the limit of syncItems, which is dropped then.
    const std::tuple<qint64, qint64, const char*> cases[] = {
        {0, 20, "limit=20"}, {1700000000000, 20, "limit=20&before=1700000000000"}, {-1, 0, "limit=0"}};
    for (const auto& [before, limit, query] : cases) {
        server.enqueue(200, "{\"posts\":[" + kPost + "]}");
        const QList<MomentPostDTO> posts = run(client->momentTimeline(before, limit));
        EXPECT_EQ(server.last().path, "/v1/moments");
        EXPECT_EQ(server.last().query, QString::fromLatin1(query));
        EXPECT_EQ(posts, (QList<MomentPostDTO>{{"p", "a", 3, "aA==", "Yw==", "cw==", 5}}));
    }
    // This post lacks sig. The error must give the request path and the exact place, index
    // included, so a bad entry in a long page can be found.
    server.enqueue(200, R"({"posts":[{"postId":"p","authorUid":"a","epochId":3,"hdr":"aA==","ct":"Yw==","createdAt":5}]})");
    EXPECT_EQ(apiFailure(client->momentTimeline(0, 20)).text(), R"(/v1/moments: missing key "posts[0].sig")");
    // Keys beyond the plain shape are read past, as everywhere else.
    server.enqueue(200, R"({"posts":[{"postId":"p","authorUid":"a","epochId":3,"hdr":"aA==","ct":"Yw==","sig":"cw==",)"
                        R"("createdAt":5,"more":[1]}],"next":null})");
    EXPECT_EQ(run(client->momentTimeline(0, 20)), (QList<MomentPostDTO>{{"p", "a", 3, "aA==", "Yw==", "cw==", 5}}));
}

TEST_F(MomentEndpointsTest, ReadsCommentsWithTheOlderKeys)
{
    // The newer key wins when both are present, and null counts as absent: with commenterUid null
    // and commenter "old" the result is "old".
    const std::pair<const char*, const char*> cases[] = {
        {R"("commenter":"old")", "old"},
        {R"("commenterUid":"new","commenter":"old")", "new"},
        {R"("commenterUid":null,"commenter":"old")", "old"},
        {R"("commenterUid":"new")", "new"},
    };
    for (const auto& [keys, expected] : cases)
        EXPECT_EQ(MomentCommentDTO::fromJson(JsonReader::document(comment(keys))).commenter, expected) << keys;
    // With neither key decoding fails. A commenterUid of the wrong type fails too, even though a
    // usable commenter stands beside it: only a missing or null value falls back to the older key.
    for (const char* keys : {R"("other":1)", R"("commenterUid":5,"commenter":"old")"})
        EXPECT_THROW(MomentCommentDTO::fromJson(JsonReader::document(comment(keys))), JsonDecodeError) << keys;

    // Reading accepts the older key but writing uses the newer one alone, so a record read and
    // written again changes its key. A missing attestation is left out of the output and not
    // written as null.
    const MomentCommentDTO legacy = MomentCommentDTO::fromJson(JsonReader::document(comment(R"("commenter":"old")")));
    EXPECT_FALSE(legacy.attestation);
    const QJsonObject written = legacy.toJson();
    EXPECT_EQ(written["commenterUid"].toString(), "old");
    EXPECT_FALSE(written.contains("commenter"));
    EXPECT_FALSE(written.contains("attestation"));

    // Likes follow the same pattern, with liker as the older key. The postId is optional as well:
    // absent on reading gives nullopt, and toJson leaves it out again.
    const MomentLikeDTO like = MomentLikeDTO::fromJson(JsonReader::document(R"({"liker":"l","ct":"Yw==","createdAt":1})"));
    EXPECT_EQ(like, (MomentLikeDTO{std::nullopt, "l", "Yw==", 1}));
    EXPECT_EQ(like.toJson(), (QJsonObject{{"likerUid", "l"}, {"ct", "Yw=="}, {"createdAt", 1}}));
    // With both keys present the newer "n" wins over "o". An empty ct is accepted as a value and
    // is not treated as missing.
    EXPECT_EQ(MomentLikeDTO::fromJson(JsonReader::document(R"({"postId":"p","likerUid":"n","liker":"o","ct":"","createdAt":1})")),
              (MomentLikeDTO{"p", "n", "", 1}));
}

TEST_F(MomentEndpointsTest, FetchesCommentsAndLikesOfAPost)
{
    const QString path = "/v1/moments/" + kOtherHex + "/comments";
    // One answer carries both lists, here with a comment under the older key and a like under the
    // newer one, so the key fallback is also covered through the endpoint.
    server.enqueue(200, "{\"comments\":[" + comment(R"("commenter":"old","attestation":"YQ==")")
                            + R"(],"likes":[{"likerUid":"l","ct":"Yw==","createdAt":2}]})");
    const CommentsResponse both = run(client->momentComments(post));
    EXPECT_EQ(server.last().method, "GET");
    EXPECT_EQ(server.last().path, path);
    ASSERT_EQ(both.comments.size(), 1);
    EXPECT_EQ(both.comments[0].attestation, QStringLiteral("YQ=="));
    EXPECT_EQ(both.likes, (QList<MomentLikeDTO>{{std::nullopt, "l", "Yw==", 2}}));

    // When both commenter keys are missing the error names commenter, the fallback key, and not
    // commenterUid. Changing the lookup order would change this text.
    server.enqueue(200, "{\"comments\":[" + comment(R"("nobody":1)") + R"(],"likes":[]})");
    EXPECT_EQ(apiFailure(client->momentComments(post)).text(), path + R"(: missing key "comments[0].commenter")");
}

// The device-link mailbox: create and read go without a token, posting needs one.
#include "tests/kit/API/APIClientFixture.h"

using namespace tessarin;
using namespace tessarin::test;

namespace {
// Does not sign in, so each test decides for itself when the client gets a token.
class LinkSessionEndpointsTest : public APIClientFixture {
protected:
    const SyncItemID session = SyncItemID::fromHex(kOtherHex);
    const QString sessionPath = "/v1/link/sessions/" + kOtherHex;
};
} // namespace

TEST_F(LinkSessionEndpointsTest, CreatesAndReadsWithoutSendingTheToken)
{
    // Signs in first, so a missing Authorization header means that the client held its token back,
    // not that it had none.
    signIn();
    server.enqueue(200, R"({"expiresIn":300})");
    EXPECT_EQ(run(client->createLinkSession(session)), 300);
    EXPECT_EQ(server.last().method, "POST");
    EXPECT_EQ(server.last().path, "/v1/link/sessions");
    EXPECT_EQ(server.last().json(), (QJsonObject{{"sessionId", kOtherHex}}));
    EXPECT_FALSE(server.last().hasHeader("Authorization"));

    server.enqueue(200, R"({"expires":300})");
    EXPECT_EQ(apiFailure(client->createLinkSession(session)).text(), R"(/v1/link/sessions: missing key "expiresIn")");

    // An empty reply means there is no blob and gives nullopt, while a blob of length zero gives
    // an empty byte array. Callers must keep the two apart. Unknown keys such as extra are
    // ignored.
    const std::pair<QByteArray, std::optional<QByteArray>> reads[] = {
        {"", std::nullopt},
        {R"({"blob":""})", QByteArray()},
        {R"({"blob":"aGVsbG8=","extra":1})", QByteArray("hello")},
    };
    for (const auto& [body, expected] : reads) {
        server.enqueue(200, body);
        EXPECT_EQ(run(client->fetchLinkBlob(session)), expected) << body.toStdString();
        EXPECT_EQ(server.last().method, "GET");
        EXPECT_EQ(server.last().path, sessionPath);
        EXPECT_FALSE(server.last().hasHeader("Authorization"));
    }
}

TEST_F(LinkSessionEndpointsTest, AnUnreadableBlobIsOneError)
{
    // The first blob has 7 characters where padded base64 needs 8, and the second holds a "*",
    // which is outside the alphabet. The rest are a wrong type, text that is not JSON, and an
    // object without the key, which is an error although an empty reply is not.
    for (const QByteArray& body : {QByteArray(R"({"blob":"aGVsbG8"})"), QByteArray(R"({"blob":"a*b="})"),
                                  QByteArray(R"({"blob":5})"), QByteArray("<html>"), QByteArray("{}")}) {
        server.enqueue(200, body);
        const auto error = apiFailure(client->fetchLinkBlob(session));
        EXPECT_EQ(error.kind(), APIClient::APIError::Kind::decoding);
        EXPECT_EQ(error.text(), "link blob 不是合法 base64") << body.toStdString();
    }
}

TEST_F(LinkSessionEndpointsTest, PostingNeedsTheToken)
{
    // Refused before anything is sent, so this call uses up no canned answer.
    EXPECT_EQ(apiFailure(client->postLinkBlob(session, "x")).kind(), APIClient::APIError::Kind::unauthorized);
    EXPECT_TRUE(server.requests().isEmpty());

    signIn();
    server.enqueue(204, "");
    // The client encodes the raw bytes itself: the five bytes of "hello" become the eight
    // characters "aGVsbG8=", the same text the read test decodes.
    run(client->postLinkBlob(session, "hello"));
    EXPECT_EQ(server.last().method, "POST");
    EXPECT_EQ(server.last().path, sessionPath);
    EXPECT_EQ(server.last().json(), (QJsonObject{{"blob", "aGVsbG8="}}));
    EXPECT_EQ(server.last().header("Authorization"), "Bearer tok-123");

    // The server's error code reaches the caller unchanged.
    server.enqueue(409, R"({"error":{"code":"link_taken","message":"used"}})");
    EXPECT_EQ(apiFailure(client->postLinkBlob(session, "hello")).code(), "link_taken");
}

// TURN credentials, the VoIP push token and the own certificate.
#include "tests/kit/API/APIClientFixture.h"

#include "TessarinKit/API/CallRecords.h"

using namespace tessarin;
using namespace tessarin::test;

namespace {
// GoogleTest builds a new fixture object for each test, so signing in from the constructor gives
// every test here a token before its first call.
class CallEndpointsTest : public APIClientFixture {
protected:
    CallEndpointsTest() { signIn(); }
};
} // namespace

TEST_F(CallEndpointsTest, FetchesTurnCredentials)
{
    // Each pair is a reply body and the record it must decode to. A username left out, as in the
    // first row, and a null one, as in the third, both give the default field, and an empty list
    // of urls is accepted.
    const std::pair<QByteArray, TurnCredentials> cases[] = {
        {R"({"urls":["turn:a:3478","turns:b:5349"],"ttl":600})", {{"turn:a:3478", "turns:b:5349"}, {}, {}, 600}},
        {R"({"urls":[],"username":"u","credential":"c","ttl":1})", {{}, "u", "c", 1}},
        {R"({"urls":["turn:a"],"username":null,"ttl":1})", {{"turn:a"}, {}, {}, 1}},
    };
    for (const auto& [body, expected] : cases) {
        server.enqueue(200, body);
        EXPECT_EQ(run(client->turnCredentials()), expected) << body.toStdString();
        EXPECT_EQ(server.last().method, "GET");
        EXPECT_EQ(server.last().path, "/v1/turn/credentials");
    }
    // Unlike username, ttl is required: leaving it out fails the whole call, with the path and the
    // key in the error text.
    server.enqueue(200, R"({"urls":["turn:a"]})");
    EXPECT_EQ(apiFailure(client->turnCredentials()).text(), R"(/v1/turn/credentials: missing key "ttl")");

    EXPECT_EQ(std::get<1>(cases[0]).toJson(), (QJsonObject{{"urls", QJsonArray{"turn:a:3478", "turns:b:5349"}}, {"ttl", 600}}))
        << "absent username and credential are not written";
}

TEST_F(CallEndpointsTest, RegistersAndRemovesTheVoIPToken)
{
    // The reply is queued before the call runs because the server takes the front of its queue as
    // each request arrives, and an empty queue gives a 404.
    server.enqueue(204, "");
    run(client->registerVoIPToken("tok", "production"));
    EXPECT_EQ(server.last().method, "POST");
    EXPECT_EQ(server.last().path, "/v1/apns/token");
    // The plain push token is posted to this same path without a kind, so that field is what sets
    // the two registrations apart.
    EXPECT_EQ(server.last().json(), (QJsonObject{{"token", "tok"}, {"env", "production"}, {"kind", "voip"}}));

    server.enqueue(204, "");
    run(client->unregisterVoIPToken());
    EXPECT_EQ(server.last().method, "DELETE");
    EXPECT_EQ(server.last().path, "/v1/apns/token");
    // The DELETE has no body, so the kind travels in the query. Without it the request would be
    // the one that removes the plain push token.
    EXPECT_EQ(server.last().query, "kind=voip");
    EXPECT_TRUE(server.last().body.isEmpty());
}

TEST_F(CallEndpointsTest, ReplacesTheOwnCertificate)
{
    // 170 bytes are 56 groups of three and two left over, so the base64 text is 228 characters
    // with one "=" at the end.
    const QByteArray certificate(170, '\x07');
    server.enqueue(200, R"({"deviceId":"d","platform":"macos","dirVersion":12,"dirHead":"aA=="})");
    const auto answer = run(client->updateOwnDeviceCertificate(Proto::Platform::macOS, certificate));
    EXPECT_EQ(answer.dirVersion, 12);
    EXPECT_EQ(answer.dirHead, "aA==");
    EXPECT_EQ(server.last().method, "PUT");
    EXPECT_EQ(server.last().path, "/v1/devices/self/certificate");
    // The platform goes out as the number 2, although the reply spells it as text.
    EXPECT_EQ(server.last().json(),
              (QJsonObject{{"platform", 2}, {"deviceCert", QString::fromLatin1(certificate.toBase64())}}));

    server.enqueue(200, R"({"deviceId":"d","platform":"macos","dirVersion":12})");
    EXPECT_EQ(apiFailure(client->updateOwnDeviceCertificate(Proto::Platform::macOS, certificate)).text(),
              R"(/v1/devices/self/certificate: missing key "dirHead")");

    server.enqueue(404, "");
    EXPECT_EQ(apiFailure(client->updateOwnDeviceCertificate(Proto::Platform::macOS, certificate)).status(), 404);
}

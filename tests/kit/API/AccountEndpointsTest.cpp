// Registration, login with the signed challenge, logout and health.
#include "tests/kit/API/APIClientFixture.h"

#include "TessarinKit/API/AccountRecords.h"
#include "TessarinCore/Identifiers/Base64.h"

#include "Platform/Crypto/Ed25519.h"

using namespace tessarin;
using namespace tessarin::test;

namespace {
// The key is generated anew for each test, so signatures are checked with its public half and
// never compared with fixed bytes.
class AccountEndpointsTest : public APIClientFixture {
protected:
    const DeviceID device = DeviceID::fromHex(kDeviceHex);
    const crypto::Ed25519PrivateKey key = crypto::Ed25519PrivateKey::generate();

    // The nonce is placed in the JSON text without escaping. A caller that wants a control
    // character has to pass its JSON escape.
    static QByteArray challenge(const QString& nonce)
    {
        return QStringLiteral(R"({"nonce":"%1","expiresIn":60})").arg(nonce).toUtf8();
    }
};
// The extra "more" field checks that unknown keys in an answer do not make decoding fail.
const QByteArray kVerified = R"({"token":"fresh","userId":"u","deviceId":"d","expiresIn":3600,"more":true})";
} // namespace

TEST_F(AccountEndpointsTest, RegisterSendsTheRecordWithoutTokenAndDecodesTheAnswer)
{
    // A token is set on purpose, so its absence from the registration shows a choice and not a
    // lack.
    signIn();
    RegisterRequest request;
    request.inviteCode = "inv";
    request.username = "ann";
    request.userId = kUserHex;
    request.ikSigPub = "c2ln";
    request.ikDhPub = "ZGg=";
    request.deviceId = kDeviceHex;
    request.deviceCert = "Y2VydA==";
    request.platform = 2;
    // The largest 32-bit unsigned value, 2^32 - 1. Passed through a signed 32-bit integer it would
    // come out as -1.
    request.spkId = 4294967295u;
    request.spkPub = "cHVi";
    request.spkSig = "c2ln";
    request.spkExpiresAt = 1700000000123;
    server.enqueue(200, R"({"userId":"u","username":"ann","dirVersion":1,"dirHead":"aA=="})");
    const RegisterResponse response = run(client->registerAccount(request));
    EXPECT_EQ(response, (RegisterResponse{"u", "ann", 1, "aA=="}));

    const RecordedRequest& sent = server.last();
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.path, "/v1/register");
    EXPECT_FALSE(sent.hasHeader("Authorization"));
    const QJsonObject expected{
        {"inviteCode", "inv"}, {"username", "ann"},     {"userId", kUserHex}, {"ikSigPub", "c2ln"},
        {"ikDhPub", "ZGg="},   {"deviceId", kDeviceHex}, {"deviceCert", "Y2VydA=="}, {"platform", 2},
        {"spkId", 4294967295LL}, {"spkPub", "cHVi"},    {"spkSig", "c2ln"},   {"spkExpiresAt", 1700000000123LL},
    };
    EXPECT_EQ(sent.json(), expected);
    EXPECT_TRUE(sent.body.contains(R"("spkId":4294967295)")) << "a UInt32 is not written as -1";

    // The answer lacks dirHead. The error text has to name both the endpoint and the missing key.
    server.enqueue(200, R"({"userId":"u","username":"ann","dirVersion":1})");
    const auto error = apiFailure(client->registerAccount(request));
    EXPECT_EQ(error.kind(), APIClient::APIError::Kind::decoding);
    EXPECT_EQ(error.text(), R"(/v1/register: missing key "dirHead")");
}

TEST_F(AccountEndpointsTest, LoginSignsLabelNonceAndDeviceAndKeepsTheToken)
{
    // "AAEC/w==" has a second spelling with other padding bits; the text must travel unchanged.
    for (const QString& nonce : {QStringLiteral("AAEC/w=="), QString()}) {
        // A login makes two requests, and the queued answers are used in the same order: first the
        // challenge, then the verification.
        server.enqueue(200, challenge(nonce));
        server.enqueue(200, kVerified);
        const VerifyResponse response = run(client->authenticate(device, key));
        EXPECT_EQ(response.token, "fresh");
        EXPECT_EQ(client->token(), QStringLiteral("fresh"));

        // The challenge is the one before the last request. Counting from the end keeps this right
        // on the second round, when earlier requests are still recorded.
        const RecordedRequest& get = server.requests().at(server.requests().size() - 2);
        EXPECT_EQ(get.method, "GET");
        EXPECT_EQ(get.path, "/v1/auth/challenge");
        const RecordedRequest& verify = server.last();
        EXPECT_EQ(verify.method, "POST");
        EXPECT_EQ(verify.path, "/v1/auth/verify");
        EXPECT_FALSE(verify.hasHeader("Authorization"));
        const QJsonObject body = verify.json();
        EXPECT_EQ(body.keys(), (QStringList{"deviceId", "nonce", "sig"}));
        EXPECT_EQ(body["deviceId"].toString(), kDeviceHex);
        EXPECT_EQ(body["nonce"].toString(), nonce);

        // The length is given because the label ends in a zero byte, where a plain string would
        // stop: 16 characters plus the zero make 17. The signed message is this label, the decoded
        // nonce and the 16 device bytes, so for "AAEC/w==", which decodes to 4 bytes, it is 17 + 4
        // + 16 = 37 bytes long.
        QByteArray signedBytes("Tessarin-AuthSig\0", 17);
        signedBytes += *base64::decodeStrict(nonce);
        signedBytes += device.toByteArray();
        const QByteArray signature = *base64::decodeStrict(body["sig"].toString());
        EXPECT_TRUE(key.publicKey().verify(signature, signedBytes)) << nonce.toStdString();
    }
}

TEST_F(AccountEndpointsTest, ABadNonceStopsBeforeVerify)
{
    // In order: missing padding, a space inside, a trailing newline and characters outside the
    // alphabet. The third is written as a JSON escape, so the client sees a real newline after
    // parsing. A lenient decoder would let some of these through.
    for (const char* nonce : {"QQ", "Q Q==", "QQ==\\n", "@@@@"}) {
        const qsizetype before = server.requests().size();
        server.enqueue(200, challenge(QString::fromLatin1(nonce)));
        const auto error = apiFailure(client->authenticate(device, key));
        EXPECT_EQ(error.kind(), APIClient::APIError::Kind::decoding);
        EXPECT_EQ(error.text(), "challenge nonce 不是合法 base64") << nonce;
        EXPECT_EQ(server.requests().size(), before + 1) << "no verify request";
    }
    // The nonce is valid here, so the error comes from decoding the record and not from the base64
    // check.
    server.enqueue(200, R"({"nonce":"QQ=="})");
    EXPECT_EQ(apiFailure(client->authenticate(device, key)).text(), R"(/v1/auth/challenge: missing key "expiresIn")");
}

TEST_F(AccountEndpointsTest, AFailedLoginKeepsThePreviousToken)
{
    signIn();
    server.enqueue(200, challenge("QQ=="));
    server.enqueue(401, R"({"error":{"code":"bad_signature","message":"no"}})");
    const auto refused = apiFailure(client->authenticate(device, key));
    EXPECT_EQ(refused.kind(), APIClient::APIError::Kind::http);
    EXPECT_EQ(refused.code(), "bad_signature");
    EXPECT_EQ(client->token(), QStringLiteral("tok-123"));

    server.enqueue(200, challenge("QQ=="));
    // The status is 200 and a token is present, but expiresIn is missing. The stored token may be
    // replaced only once the whole answer has been decoded, or this case would leave "t" behind.
    server.enqueue(200, R"({"token":"t","userId":"u","deviceId":"d"})");
    EXPECT_EQ(apiFailure(client->authenticate(device, key)).text(), R"(/v1/auth/verify: missing key "expiresIn")");
    EXPECT_EQ(client->token(), QStringLiteral("tok-123"));
}

TEST_F(AccountEndpointsTest, LogoutNeedsAndClearsTheToken)
{
    // Without a token there is nothing to log out, so the call fails before it reaches the server.
    EXPECT_EQ(apiFailure(client->logout()).kind(), APIClient::APIError::Kind::unauthorized);
    EXPECT_TRUE(server.requests().isEmpty());

    signIn();
    server.enqueue(500, "");
    apiFailure(client->logout());
    EXPECT_EQ(client->token(), QStringLiteral("tok-123")) << "a failed logout keeps the token";

    // The token is cleared after the server has agreed, so the request itself still carries it.
    server.enqueue(204, "");
    run(client->logout());
    EXPECT_EQ(server.last().method, "POST");
    EXPECT_EQ(server.last().path, "/v1/auth/logout");
    EXPECT_EQ(server.last().header("Authorization"), "Bearer tok-123");
    EXPECT_FALSE(client->token());
}

TEST_F(AccountEndpointsTest, HealthNeedsNoTokenAndNoPrefix)
{
    server.enqueue(200, R"({"ok":true,"conns":3,"serverTime":1700000000000})");
    EXPECT_EQ(run(client->health()), (Health{true, 3, 1700000000000}));
    EXPECT_EQ(server.last().path, "/healthz");
    EXPECT_EQ(server.last().method, "GET");

    // A value of the wrong type gives a text with the endpoint, the key, the expected type and the
    // one found.
    server.enqueue(200, R"({"ok":"yes","conns":3,"serverTime":1})");
    EXPECT_EQ(apiFailure(client->health()).text(), R"(/healthz: "ok": expected a boolean, found a string)");
}

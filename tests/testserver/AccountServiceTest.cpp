/*
 * Exercises registration, challenge login, logout and device revocation over HTTP against a test
 * server. The tests build accounts and their keys on the client side, post them as JSON and judge
 * the answers by status and error code. `GET /v1/devices` serves as the probe for a token: 200
 * while the token is good, 401 once logout or revocation has ended it.
 */
#include "tests/testserver/ServerFixture.h"

namespace tessarin::testserver::test {
namespace {

class AccountServiceTest : public ServerFixture {
protected:
    // Sets the one invite code this server knows, so that "nope" in the refusal table counts as
    // unknown.
    void adjust(ServerOptions& options) override { options.inviteCodes = {QStringLiteral("invite")}; }
};

TEST_F(AccountServiceTest, RegistersAndLogsInWithTheDeviceSignature)
{
    TestAccount alice = makeAccount(QStringLiteral("alice"));
    const HttpResult registered = call(QStringLiteral("POST"), QStringLiteral("/v1/register"), registration(alice));
    ASSERT_EQ(registered.status, 200);
    EXPECT_EQ(registered.json().value(QStringLiteral("userId")).toString(), alice.userId);
    EXPECT_EQ(registered.json().value(QStringLiteral("dirVersion")).toInteger(), 1);
    // fromBase64() skips invalid characters instead of failing, so the decoded length is the real
    // check: a missing field would give 0 bytes, not 32.
    EXPECT_EQ(QByteArray::fromBase64(registered.json().value(QStringLiteral("dirHead")).toString().toLatin1()).size(), 32);

    // Registration above is a plain call whose answer is only read; the token the next requests
    // use comes from this login, so it has to come first.
    const HttpResult verified = login(alice);
    ASSERT_EQ(verified.status, 200);
    EXPECT_EQ(verified.json().value(QStringLiteral("deviceId")).toString(), alice.device().deviceId);
    EXPECT_GT(verified.json().value(QStringLiteral("expiresIn")).toInt(), 0);
    EXPECT_EQ(call(QStringLiteral("GET"), QStringLiteral("/v1/devices"), {}, alice.device().token).status, 200);

    // The same token is tried again after logout, which shows that the server itself ended the
    // session.
    EXPECT_EQ(call(QStringLiteral("POST"), QStringLiteral("/v1/auth/logout"), {}, alice.device().token).status, 204);
    EXPECT_EQ(call(QStringLiteral("GET"), QStringLiteral("/v1/devices"), {}, alice.device().token).status, 401);
}

TEST_F(AccountServiceTest, RefusesRegistrationsThatDoNotCheckOut)
{
    // Takes the name beforehand, so that the case with the taken name has something to collide
    // with.
    signedUp(QStringLiteral("taken"));
    struct Case {
        const char* name;
        // Changes a registration that was valid when built, so the refusal can be put down to what
        // the case spoiled.
        std::function<void(TestAccount&, QJsonObject&)> spoil;
        int status;
        const char* code;
    };
    const std::vector<Case> cases = {
        {"unknown invite code", [](TestAccount&, QJsonObject& body) { body[QStringLiteral("inviteCode")] = QStringLiteral("nope"); }, 403, "invalid_invite"},
        {"user name taken", [](TestAccount&, QJsonObject& body) { body[QStringLiteral("username")] = QStringLiteral("taken"); }, 409, "username_taken"},
        {"certificate signed by another identity",
         [this](TestAccount& account, QJsonObject& body) {
             // The other account gets this one's user id before its device is made. The body is
             // then built afresh from the real account, and only its certificate is replaced by
             // the foreign one.
             TestAccount other = makeAccount(QStringLiteral("other"));
             other.userId = account.userId;
             TestDevice device = makeDevice(other);
             device.deviceId = account.device().deviceId;
             body = registration(account);
             body[QStringLiteral("deviceCert")] = QString::fromLatin1(device.cert.toBase64());
         },
         400, "bad_certificate"},
        {"certificate for another device",
         [](TestAccount& account, QJsonObject& body) { body[QStringLiteral("deviceId")] = DeviceID::random().hex(); (void)account; }, 400,
         "bad_certificate"},
        {"prekey signature by another key",
         [](TestAccount&, QJsonObject& body) {
             // An Ed25519 signature of the normal 64 bytes, but from a fresh key and over "x": it
             // has the right form and must fail on verification, hence bad_prekey and not
             // bad_request.
             body[QStringLiteral("spkSig")] = QString::fromLatin1(crypto::Ed25519PrivateKey::generate().sign("x").toBase64());
         },
         400, "bad_prekey"},
        {"identity key of the wrong length",
         [](TestAccount&, QJsonObject& body) { body[QStringLiteral("ikSigPub")] = QStringLiteral("AAAA"); }, 400, "bad_request"},
    };
    for (const Case& c : cases) {
        // Each case uses the same name with a new account. If a refused attempt kept the name, the
        // final registration would meet username_taken.
        TestAccount account = makeAccount(QStringLiteral("someone"));
        QJsonObject body = registration(account);
        c.spoil(account, body);
        const HttpResult result = call(QStringLiteral("POST"), QStringLiteral("/v1/register"), body);
        EXPECT_EQ(result.status, c.status) << c.name;
        EXPECT_EQ(result.errorCode(), QString::fromLatin1(c.code)) << c.name;
    }
    // None of the refused attempts took the name.
    EXPECT_EQ(call(QStringLiteral("POST"), QStringLiteral("/v1/register"), registration(makeAccount(QStringLiteral("someone")))).status, 200);
}

TEST_F(AccountServiceTest, RefusesLoginsThatDoNotProveTheDeviceKey)
{
    TestAccount alice = signedUp(QStringLiteral("alice"));
    const TestDevice& device = alice.device();
    // Fetches a new nonce on each call, signs label, nonce and suffix with `key`, and posts the
    // result. With `reuse` the identical body is posted twice and the second answer is returned.
    const auto attempt = [&](const QByteArray& signedNonceSuffix, const crypto::Ed25519PrivateKey& key, bool reuse) {
        const QString nonce = call(QStringLiteral("GET"), QStringLiteral("/v1/auth/challenge")).json().value(QStringLiteral("nonce")).toString();
        // The length is passed explicitly, so the label is taken by its size and not up to a first
        // zero byte.
        const QByteArray label(Proto::DS::auth.data(), qsizetype(Proto::DS::auth.size()));
        // The signature covers the decoded nonce bytes, while the body carries the nonce as the
        // base64 text the server gave.
        const QByteArray message = label + QByteArray::fromBase64(nonce.toLatin1()) + signedNonceSuffix;
        const QJsonObject body{{QStringLiteral("deviceId"), device.deviceId},
                               {QStringLiteral("nonce"), nonce},
                               {QStringLiteral("sig"), QString::fromLatin1(key.sign(message).toBase64())}};
        HttpResult result = call(QStringLiteral("POST"), QStringLiteral("/v1/auth/verify"), body);
        if (reuse)
            result = call(QStringLiteral("POST"), QStringLiteral("/v1/auth/verify"), body);
        return result;
    };
    const QByteArray deviceBytes = QByteArray::fromHex(device.deviceId.toLatin1());
    const auto otherKey = crypto::Ed25519PrivateKey::generate();

    // The accepted attempt comes first: it proves the layout of the signed message, so the
    // refusals below are due to the one part each of them changes.
    EXPECT_EQ(attempt(deviceBytes, device.signingKey, false).status, 200);
    EXPECT_EQ(attempt(deviceBytes, otherKey, false).errorCode(), QStringLiteral("bad_signature"));
    // The account's identity key does not stand in for the device's signing key.
    EXPECT_EQ(attempt(deviceBytes, alice.identity, false).errorCode(), QStringLiteral("bad_signature"));
    // Right key, but other bytes where the device id belongs, while the body still names the
    // device: the signature has to cover the id.
    EXPECT_EQ(attempt(QByteArray(16, '\0'), device.signingKey, false).errorCode(), QStringLiteral("bad_signature"));
    // The first post uses up the nonce, so the repeat fails on the challenge although its
    // signature is still correct.
    const HttpResult replayed = attempt(deviceBytes, device.signingKey, true);
    EXPECT_EQ(replayed.status, 401);
    EXPECT_EQ(replayed.errorCode(), QStringLiteral("bad_challenge"));
}

TEST_F(AccountServiceTest, RevokedDeviceIsToldSoAtLoginAndLosesItsToken)
{
    TestAccount alice = signedUp(QStringLiteral("alice"));
    TestDevice& second = addDevice(alice);
    const QString oldToken = second.token;
    // The first device revokes the second, so its own token stays good and only the other one is
    // lost.
    ASSERT_EQ(call(QStringLiteral("POST"), QStringLiteral("/v1/devices/%1/revoke").arg(second.deviceId), {}, alice.device().token).status, 204);

    EXPECT_EQ(call(QStringLiteral("GET"), QStringLiteral("/v1/devices"), {}, oldToken).status, 401);
    // Index 1 is the revoked device. Its key still signs correctly, and the answer names the
    // revocation instead of a bad signature.
    const HttpResult relogin = login(alice, 1);
    EXPECT_EQ(relogin.status, 401);
    EXPECT_EQ(relogin.errorCode(), QStringLiteral("device_revoked"));
}

} // namespace
} // namespace tessarin::testserver::test

// Key directories, own devices, prekeys and push tokens.
#include "tests/kit/API/APIClientFixture.h"

#include "TessarinKit/API/KeyDirectoryRecords.h"

#include <functional>

using namespace tessarin;
using namespace tessarin::test;

namespace {
using KeyDirectoryEndpointsTest = APIClientFixture;

// Builds one directory with a chosen user and fixed keys. The devices text is pasted in as raw
// JSON, so it must be a complete array. Both markers are replaced in one pass, so a "%1" inside
// the devices text would stay as it is.
QByteArray directoryJSON(const char* user, const char* devices = "[]")
{
    return QStringLiteral(R"({"userId":"%1","username":"ann","ikSigPub":"cw==","ikDhPub":"ZA==","devices":%2,"dirVersion":4,"dirHead":"aA=="})")
        .arg(QLatin1String(user), QLatin1String(devices))
        .toUtf8();
}
} // namespace

TEST_F(KeyDirectoryEndpointsTest, EveryCallNeedsAToken)
{
    // Calls that return a value are wrapped in a coroutine that drops it, so all rows share the
    // type Task<void>. The lambdas capture nothing and take the client as a parameter, because
    // captures would die with the lambda object while a coroutine could still be suspended.
    const std::pair<const char*, std::function<QCoro::Task<void>(APIClient&)>> calls[] = {
        {"directory", [](APIClient& c) -> QCoro::Task<void> { co_await c.directory(UserID::fromHex(kUserHex)); }},
        {"directories", [](APIClient& c) -> QCoro::Task<void> {
             // A named local lives in the coroutine frame, so the list is still there while the
             // call is suspended.
             const QList<UserID> users{UserID::fromHex(kUserHex)};
             co_await c.directories(users);
         }},
        {"addDevice", [](APIClient& c) { return c.addDevice({}); }},
        {"revokeDevice", [](APIClient& c) { return c.revokeDevice(DeviceID::fromHex(kDeviceHex)); }},
        {"ownDevices", [](APIClient& c) -> QCoro::Task<void> { co_await c.ownDevices(); }},
        {"uploadPrekey", [](APIClient& c) { return c.uploadPrekey(1, "p", "s", 2); }},
        {"registerPushToken", [](APIClient& c) { return c.registerPushToken("t", "prod"); }},
        {"unregisterPushToken", [](APIClient& c) { return c.unregisterPushToken(); }},
    };
    for (const auto& [name, call] : calls)
        EXPECT_EQ(apiFailure(call(*client)).kind(), APIClient::APIError::Kind::unauthorized) << name;
    // No request arrived, so the refusal comes from the client itself and not from an answer of
    // the server.
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(KeyDirectoryEndpointsTest, ReadsOneDirectory)
{
    signIn();
    // The first device has a signed prekey and a list of previous ones, the second has neither.
    // Missing keys leave those two fields empty and do not fail the decoding.
    server.enqueue(200, directoryJSON(
        "u1", R"([{"deviceId":"d1","platform":2,"cert":"Yw==","signedPrekey":{"id":7,"pub":"cA==","sig":"cw==","expiresAt":99},"prevPrekeys":[{"id":6,"pub":"cA==","sig":"cw==","expiresAt":98}]},{"deviceId":"d2","platform":1,"cert":"Yw=="}])"));
    const DirectoryDTO directory = run(client->directory(UserID::fromHex(kUserHex)));
    EXPECT_EQ(server.last().method, "GET");
    EXPECT_EQ(server.last().path, "/v1/keys/" + kUserHex);
    EXPECT_EQ(server.last().header("Authorization"), "Bearer tok-123");
    EXPECT_EQ(directory.userId, "u1");
    EXPECT_EQ(directory.dirVersion, 4);
    // An ASSERT, because the indexing below would run past the end of a shorter list.
    ASSERT_EQ(directory.devices.size(), 2);
    EXPECT_EQ(directory.devices[0].signedPrekey, (PrekeyDTO{7, "cA==", "cw==", 99}));
    EXPECT_EQ(directory.devices[0].prevPrekeys, (QList<PrekeyDTO>{{6, "cA==", "cw==", 98}}));
    EXPECT_FALSE(directory.devices[1].signedPrekey);
    EXPECT_FALSE(directory.devices[1].prevPrekeys);

    // Several required keys are missing here, but the error names just one, username.
    server.enqueue(200, R"({"userId":"u1"})");
    EXPECT_EQ(apiFailure(client->directory(UserID::fromHex(kUserHex))).text(),
              "/v1/keys/" + kUserHex + R"(: missing key "username")");
}

TEST_F(KeyDirectoryEndpointsTest, ReadsDirectoriesInBulk)
{
    // Clears the token explicitly, so the success below cannot come from being signed in.
    client->setToken(std::nullopt);
    EXPECT_TRUE(run(client->directories({})).isEmpty()) << "an empty list needs no request and no token";
    EXPECT_TRUE(server.requests().isEmpty());

    signIn();
    const UserID a = UserID::fromHex(kUserHex);
    const UserID b = UserID::fromHex(kOtherHex);
    server.enqueue(200, "{\"directories\":[" + directoryJSON("u2") + "," + directoryJSON("u1") + "]}");
    // The repeated id is sent twice, as the client does not remove duplicates. Three ids bring
    // back two directories, in another order, so results have to be matched by userId and not by
    // position.
    const QList<DirectoryDTO> found = run(client->directories({a, b, a}));
    EXPECT_EQ(server.last().path, "/v1/keys/bulk");
    EXPECT_EQ(server.last().json(), (QJsonObject{{"userIds", QJsonArray{kUserHex, kOtherHex, kUserHex}}}));
    ASSERT_EQ(found.size(), 2);
    EXPECT_EQ(found[0].userId, "u2") << "the server's order is kept";

    // One incomplete entry fails the whole call, even though the entry before it is good.
    server.enqueue(200, "{\"directories\":[" + directoryJSON("u2") + R"(,{"userId":"u1"}]})");
    EXPECT_EQ(apiFailure(client->directories({a})).text(), R"(/v1/keys/bulk: missing key "directories[1].username")");
}

TEST_F(KeyDirectoryEndpointsTest, ManagesDevices)
{
    signIn();
    // The fields are filled by position, with the certificate ahead of the platform. The strings
    // are already base64 and go out unchanged, whereas uploadPrekey takes raw bytes and encodes
    // them itself.
    AddDeviceRequest request{kDeviceHex, "Y2VydA==", 2, 3, "cHVi", "c2ln", 1234};
    // A 409 stays a plain APIError here, and the POST remains the last request. The follow-up read
    // belongs to group appends.
    server.enqueue(409, R"({"error":{"code":"device_exists","message":"known"}})");
    const auto exists = apiFailure(client->addDevice(request));
    EXPECT_EQ(exists.code(), "device_exists") << "passed on for the link flow to read";
    EXPECT_EQ(server.last().method, "POST");
    EXPECT_EQ(server.last().path, "/v1/devices");
    EXPECT_EQ(server.last().json(), (QJsonObject{{"deviceId", kDeviceHex}, {"deviceCert", "Y2VydA=="}, {"platform", 2},
                                                 {"spkId", 3}, {"spkPub", "cHVi"}, {"spkSig", "c2ln"},
                                                 {"spkExpiresAt", 1234}}));

    server.enqueue(204, "");
    run(client->revokeDevice(DeviceID::fromHex(kDeviceHex)));
    EXPECT_EQ(server.last().method, "POST");
    EXPECT_EQ(server.last().path, "/v1/devices/" + kDeviceHex + "/revoke");
    // The device is named in the path, and the POST must not announce a content type.
    EXPECT_FALSE(server.last().hasHeader("Content-Type"));

    // The platform is kept as text, so a name such as "beos" does not fail the list.
    server.enqueue(200, R"({"devices":[{"deviceId":"d","platform":"beos","createdAt":1,"lastSeenAt":0,"online":false,"current":true}]})");
    const QList<OwnDeviceDTO> devices = run(client->ownDevices());
    EXPECT_EQ(server.last().path, "/v1/devices");
    EXPECT_EQ(devices, (QList<OwnDeviceDTO>{{"d", "beos", 1, 0, false, true}}));

    // The number 0 is not taken for false: a wrong JSON type is an error, reported with the place,
    // the type expected and the type found.
    server.enqueue(200, R"({"devices":[{"deviceId":"d","platform":"ios","createdAt":1,"lastSeenAt":0,"online":0,"current":true}]})");
    EXPECT_EQ(apiFailure(client->ownDevices()).text(),
              R"(/v1/devices: "devices[0].online": expected a boolean, found a number)");
}

TEST_F(KeyDirectoryEndpointsTest, PublishesPrekeysAndPushTokens)
{
    signIn();
    // The body of a successful upload is not parsed, so text that is not JSON does no harm.
    server.enqueue(200, "ignored");
    // The id is the largest unsigned 32-bit value and the expiry needs more than 32 bits, so
    // narrowing either one to a signed 32-bit integer would change the JSON.
    run(client->uploadPrekey(4294967295u, QByteArray(32, '\1'), QByteArray(64, '\2'), 1700000000000));
    EXPECT_EQ(server.last().path, "/v1/prekeys");
    EXPECT_EQ(server.last().json(),
              (QJsonObject{{"spkId", 4294967295LL},
                           {"spkPub", QString::fromLatin1(QByteArray(32, '\1').toBase64())},
                           {"spkSig", QString::fromLatin1(QByteArray(64, '\2').toBase64())},
                           {"spkExpiresAt", 1700000000000LL}}));

    server.enqueue(204, "");
    run(client->registerPushToken("abc", "sandbox"));
    EXPECT_EQ(server.last().method, "POST");
    EXPECT_EQ(server.last().path, "/v1/apns/token");
    // Whole objects are compared, so a stray kind field, as the VoIP token sends, would fail here.
    EXPECT_EQ(server.last().json(), (QJsonObject{{"token", "abc"}, {"env", "sandbox"}}));

    server.enqueue(204, "");
    run(client->unregisterPushToken());
    EXPECT_EQ(server.last().method, "DELETE");
    EXPECT_EQ(server.last().path, "/v1/apns/token");
    // The recorded query text is empty both without a query and after a bare "?", so hasQuery is
    // needed to tell the two apart.
    EXPECT_FALSE(server.last().hasQuery);
    EXPECT_TRUE(server.last().body.isEmpty());
}

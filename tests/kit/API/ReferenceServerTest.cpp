// The client against the loopback reference server: the two sides agree on paths, keys,
// signatures and status handling.
#include "tests/kit/API/APIClientFixture.h"
#include "tests/support/TempFolder.h"

#include "TessarinKit/API/AccountRecords.h"
#include "TessarinCore/Identifiers/Base64.h"
#include "TessarinKit/API/BlobRecords.h"
#include "TessarinKit/API/ClientReleasePolicy.h"
#include "TessarinKit/API/KeyDirectoryRecords.h"
#include "TessarinKit/API/SyncRecords.h"

#include "Platform/Crypto/Ed25519.h"
#include "tools/testserver/TestServer.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QtEndian>

using namespace tessarin;
using namespace tessarin::test;

namespace {
// Copies by explicit length, because a string_view need not end in a zero byte and the signed data
// must hold the label's bytes alone.
QByteArray label(std::string_view text)
{
    return QByteArray(text.data(), qsizetype(text.size()));
}

// Gives exactly sizeof(T) bytes with the highest first, so callers name T to fix the width:
// bigEndian<quint32>(0) is four zero bytes, while a qint64 takes eight.
template <typename T>
QByteArray bigEndian(T value)
{
    QByteArray out(sizeof(T), '\0');
    qToBigEndian<T>(value, out.data());
    return out;
}

// A new account with one device, signed as a real client signs it.
struct NewAccount {
    UserID user = UserID::random();
    DeviceID device = DeviceID::random();
    crypto::Ed25519PrivateKey identity = crypto::Ed25519PrivateKey::generate();
    crypto::Ed25519PrivateKey deviceKey = crypto::Ed25519PrivateKey::generate();

    // Builds a registration with two signatures. The identity key signs the device certificate,
    // which contains the device's public key, and that device key in turn signs the prekey. The
    // ids and keys come from the members, so a later login with device and deviceKey matches what
    // was registered.
    RegisterRequest request() const
    {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        // The certificate body is a plain run of bytes without separators: one byte of 1, user id,
        // device id, device public key, 32 fixed bytes, one platform byte and an eight-byte time.
        // A changed order or width would change what the signature covers.
        QByteArray body(1, '\1');
        body += user.toByteArray() + device.toByteArray() + deviceKey.publicKey().raw() + QByteArray(32, '\3');
        body += char(static_cast<int>(Proto::Platform::macOS));
        body += bigEndian<qint64>(now);
        // The label is part of the signed data but not of the certificate, which is only body and
        // signature. Whoever verifies it must put the same label in front.
        const QByteArray cert = body + identity.sign(label(Proto::DS::deviceCert) + body);

        const QByteArray prekey(32, '\4');
        // Seven days in milliseconds, 604800000, counted from the same now that went into the
        // certificate.
        const qint64 expiry = now + 7LL * 24 * 3600 * 1000;
        // The signature covers the device id, prekey id 0, the prekey and its expiry. Those must
        // equal spkId, spkPub and spkExpiresAt below, or the signature no longer fits the request.
        const QByteArray prekeySig = deviceKey.sign(label(Proto::DS::signedPrekey) + device.toByteArray()
                                                    + bigEndian<quint32>(0) + prekey + bigEndian<qint64>(expiry));
        RegisterRequest r;
        r.inviteCode = "any";
        r.username = "ann";
        r.userId = user.hex();
        r.ikSigPub = base64::encode(identity.publicKey().raw());
        r.ikDhPub = base64::encode(QByteArray(32, '\5'));
        r.deviceId = device.hex();
        r.deviceCert = base64::encode(cert);
        r.platform = static_cast<int>(Proto::Platform::macOS);
        r.spkId = 0;
        r.spkPub = base64::encode(prekey);
        r.spkSig = base64::encode(prekeySig);
        r.spkExpiresAt = expiry;
        return r;
    }
};

class ReferenceServerTest : public ::testing::Test {
protected:
    // The server has to listen before its base URL is read for the client. The check is an EXPECT
    // because ASSERT macros return from the function, which a constructor doesn't allow.
    ReferenceServerTest() : server(testserver::ServerOptions{})
    {
        EXPECT_TRUE(server.listen());
        client = std::make_unique<APIClient>(APIClient::Configuration{QUrl(server.baseUrl()), 20});
    }
    // This fixture doesn't derive from APIClientFixture, so it brings its own way to drive a task
    // to its result, handing runTask ten seconds.
    template <typename T>
    T run(QCoro::Task<T> task)
    {
        return runTask(std::move(task), std::chrono::seconds(10));
    }

    // Members are destroyed in reverse order, so the client goes before the server it talks to.
    // Keep the server declared first.
    testserver::TestServer server;
    std::unique_ptr<APIClient> client;
    // Ids and keys are generated anew for each test, and the server is new as well, so no test
    // sees another's account.
    NewAccount account;
};
} // namespace

TEST_F(ReferenceServerTest, RegistersLogsInAndReadsItsOwnDirectory)
{
    EXPECT_TRUE(run(client->health()).ok);
    EXPECT_FALSE(run(client->clientReleasePolicy()).blocked);

    const RegisterResponse registered = run(client->registerAccount(account.request()));
    EXPECT_EQ(registered.userId, account.user.hex());
    // Logging in also stores the token in the client, which is what authorises the directory and
    // device calls that follow.
    const VerifyResponse login = run(client->authenticate(account.device, account.deviceKey));
    EXPECT_EQ(client->token(), login.token);

    const DirectoryDTO directory = run(client->directory(account.user));
    ASSERT_EQ(directory.devices.size(), 1);
    EXPECT_EQ(directory.devices[0].deviceId, account.device.hex());
    EXPECT_EQ(directory.devices[0].platform, 2);
    ASSERT_TRUE(directory.devices[0].signedPrekey);
    // Zero is a valid prekey id here and doesn't mean "no prekey"; absence is shown by the empty
    // optional checked just before.
    EXPECT_EQ(directory.devices[0].signedPrekey->id, 0u);
    // value(0) yields a default entry when the list is empty, so the check fails cleanly and
    // doesn't read out of range.
    EXPECT_EQ(run(client->ownDevices()).value(0).current, true);

    run(client->logout());
    EXPECT_FALSE(client->token());
    // Logout has cleared the client's copy of the token. Putting the old one back shows that the
    // server refuses it too, and not merely that the client forgot it.
    client->setToken(login.token);
    try {
        run(client->directory(account.user));
        ADD_FAILURE() << "a logged-out token still works";
    } catch (const APIClient::APIError& error) {
        EXPECT_TRUE(error.isUnauthorized());
        // A logged-out token and a revoked device must stay distinguishable, although both concern
        // access.
        EXPECT_FALSE(error.isDeviceRevoked());
    }
}

TEST_F(ReferenceServerTest, MovesBlobsAndSyncItems)
{
    run(client->registerAccount(account.request()));
    run(client->authenticate(account.device, account.deviceKey));

    TempFolder folder;
    QByteArray content(150000, Qt::Uninitialized);
    // The pattern repeats after 253 bytes, which shares no factor with a power of two, so blocks
    // of such sizes differ at their starts: byte 0 is 0, but byte 65536 is 9. A swapped or
    // repeated block would therefore show in the comparison.
    for (qsizetype i = 0; i < content.size(); ++i)
        content[i] = char(i % 253);
    const QString sealed = folder.filePath("sealed");
    QFile file(sealed);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    // Closing writes out buffered bytes. The upload opens the file by path and could otherwise see
    // it incomplete.
    file.close();
    const BlobID blob = BlobID::random();
    // The digest is taken over exactly the bytes in the file.
    run(client->uploadBlob(blob, sealed, APIClient::BlobKind::attachment,
                           QCryptographicHash::hash(content, QCryptographicHash::Sha256)));
    const QString downloaded = folder.filePath("downloaded");
    run(client->downloadBlob(blob, downloaded));
    QFile back(downloaded);
    ASSERT_TRUE(back.open(QIODevice::ReadOnly));
    EXPECT_EQ(back.readAll(), content);

    const SyncItemID item = SyncItemID::random();
    const SyncPutOutcome first = run(client->putSyncItem(Proto::SyncDomain::settings, item, 1, "sealed"));
    EXPECT_EQ(first.kind, SyncPutOutcome::Kind::accepted);
    // Pulling from 0 starts at the beginning, and a limit of 0 sends no limit. The server is new
    // for this test, so the one item just written is the whole page.
    const SyncPageDTO page = run(client->syncItems(0, 0));
    ASSERT_EQ(page.items.size(), 1);
    EXPECT_EQ(page.items[0].itemId, item.hex());
    EXPECT_EQ(base64::decodeStrict(page.items[0].ct), QByteArray("sealed"));
}

// One client plays both devices in turn: first without a token as the new device, then logged in
// as the existing one, then without a token again.
TEST_F(ReferenceServerTest, CarriesALinkSessionWithoutTokenForTheNewDevice)
{
    const SyncItemID session = SyncItemID::random();
    run(client->createLinkSession(session));
    // A session that exists but has no blob yet gives nullopt and no error, so a waiting device
    // can simply ask again.
    EXPECT_EQ(run(client->fetchLinkBlob(session)), std::nullopt);

    run(client->registerAccount(account.request()));
    run(client->authenticate(account.device, account.deviceKey));
    run(client->postLinkBlob(session, "hello"));
    // Dropping the token is the point of the test: the fetch must succeed for a device that has no
    // account access yet.
    client->setToken(std::nullopt);
    EXPECT_EQ(run(client->fetchLinkBlob(session)), QByteArray("hello"));
}

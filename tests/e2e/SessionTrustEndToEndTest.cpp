#include "tests/e2e/SessionClient.h"

#include "TessarinCore/Crypto/DeviceCert.h"
#include "TessarinCore/Identifiers/Base64.h"
#include "TessarinKit/API/KeyDirectoryRecords.h"
#include "tools/testserver/TestServer.h"

#include <gtest/gtest.h>

namespace tessarin {
namespace {

using namespace std::chrono_literals;
using test::SessionClient;
namespace E = SessionEvents;

// A REST client whose directory answers can be altered on the way in, as a lying or
// compromised server would.
class AlteringAPIClient : public APIClient {
public:
    using APIClient::APIClient;
    std::function<void(DirectoryDTO&)> alter;

    QCoro::Task<DirectoryDTO> directory(UserID user) override
    {
        DirectoryDTO result = co_await APIClient::directory(user);
        if (alter)
            alter(result);
        co_return result;
    }
};

class SessionTrustEndToEndTest : public ::testing::Test {
protected:
    SessionTrustEndToEndTest() : server(testserver::ServerOptions{}) { EXPECT_TRUE(server.listen()); }

    std::unique_ptr<SessionClient> client(const QString& name, SessionClient::ApiFactory factory = {})
    {
        auto c = std::make_unique<SessionClient>(server.baseUrl(), std::move(factory));
        c->registerAccount(name);
        c->connect();
        return c;
    }

    std::unique_ptr<SessionClient> alteringClient(const QString& name, AlteringAPIClient** api)
    {
        return client(name, [api](const QUrl& url) {
            auto made = std::make_unique<AlteringAPIClient>(APIClient::Configuration{url, 20});
            *api = made.get();
            return made;
        });
    }

    testserver::TestServer server;
};

TEST_F(SessionTrustEndToEndTest, ADeviceNotCertifiedByTheIdentityKeyGetsNoWrap)
{
    AlteringAPIClient* annAPI = nullptr;
    auto ann = alteringClient(QStringLiteral("ann"), &annAPI);
    auto bob = client(QStringLiteral("bob"));
    const UserID bobID = bob->userID();
    const LocalIdentity ghost = LocalIdentity::generate(QStringLiteral("ghost"));
    annAPI->alter = [&](DirectoryDTO& directory) {
        if (directory.userId != bobID.hex())
            return;
        LocalIdentity forged = ghost;
        forged.userID = bobID; // claims to be Bob's, signed by a key that is not Bob's
        const QDateTime now = QDateTime::currentDateTimeUtc();
        const auto prekey = forged.makeSignedPrekey(604800, now);
        DeviceDTO device;
        device.deviceId = ghost.deviceID.hex();
        device.platform = 2;
        device.cert = base64::encode(forged.makeDeviceCert(Proto::Platform::macOS, now).serialized());
        device.signedPrekey = PrekeyDTO{0, base64::encode(prekey.spkPub), base64::encode(prekey.spkSig), prekey.spkExpiresAt};
        directory.devices.append(device);
    };

    const MessageID sent = test::runTask(ann->session->sendText(bobID, QStringLiteral("for bob only")));
    const auto rejected = ann->waitFor<E::GhostDevicesRejected>();
    EXPECT_EQ(rejected.userID, bobID);
    EXPECT_EQ(rejected.count, 1);
    for (const PeerDeviceRecord& device : ann->store->fetchPeerDevices(bobID))
        EXPECT_NE(device.deviceID, ghost.deviceID);
    const std::optional<OutboxRecord> row = ann->store->outboxEntry(sent);
    if (row) {
        EXPECT_FALSE(Envelope::decode(row->envelope).wrap(ghost.deviceID).has_value());
        EXPECT_TRUE(Envelope::decode(row->envelope).wrap(bob->deviceID()).has_value());
    }
    EXPECT_EQ(bob->waitFor<E::MessageReceived>().record.msgID, sent);
}

TEST_F(SessionTrustEndToEndTest, AChangedIdentityKeyIsReportedOnceAndUnverifiesTheContact)
{
    AlteringAPIClient* annAPI = nullptr;
    auto ann = alteringClient(QStringLiteral("ann"), &annAPI);
    auto bob = client(QStringLiteral("bob"));
    const UserID bobID = bob->userID();
    const QByteArray oldKey = bob->session->currentIdentity()->ikSig.publicKey().raw();
    test::runTask(ann->session->lookUpPeer(bobID));
    ann->store->markContactVerified(bobID, QDateTime::currentDateTimeUtc());
    ASSERT_TRUE(ann->store->fetchContact(bobID)->verified);

    // The directory now names a new identity key that certifies Bob's device again.
    const crypto::Ed25519PrivateKey newKey = crypto::Ed25519PrivateKey::generate();
    annAPI->alter = [&](DirectoryDTO& directory) {
        if (directory.userId != bobID.hex())
            return;
        directory.ikSigPub = base64::encode(newKey.publicKey().raw());
        for (DeviceDTO& device : directory.devices) {
            DeviceCert cert = DeviceCert::parse(*base64::decodeStrict(device.cert));
            cert.sign(newKey);
            device.cert = base64::encode(cert.serialized());
        }
    };
    const VerifiedPeer changed = test::runTask(ann->session->lookUpPeer(bobID));
    EXPECT_EQ(changed.ikSigPub, newKey.publicKey());
    const auto event = ann->waitFor<E::IdentityChanged>();
    EXPECT_EQ(event.userID, bobID);
    EXPECT_EQ(event.previous, oldKey);
    const ContactRecord contact = *ann->store->fetchContact(bobID);
    EXPECT_FALSE(contact.verified);
    EXPECT_EQ(contact.ikSigPub, newKey.publicKey().raw());

    test::runTask(ann->session->lookUpPeer(bobID));
    EXPECT_FALSE(ann->hasPending<E::IdentityChanged>());
}

TEST_F(SessionTrustEndToEndTest, RotationKeepsMessagesForTheOlderPrekeyReadable)
{
    auto ann = client(QStringLiteral("ann"));
    auto bob = client(QStringLiteral("bob"));
    const UserID bobID = bob->userID();
    bob->stop();
    const MessageID before = test::runTask(ann->session->sendText(bobID, QStringLiteral("sealed for prekey 0")));

    bob->start();
    ASSERT_TRUE(test::runTask(bob->session->restore()));
    test::runTask(bob->session->login());
    bob->clock->advance(std::chrono::hours(24 * 6)); // less than two days of the prekey left
    test::runTask(bob->session->runPrekeyRotationCheck());
    bob->waitFor<E::PrekeysRotated>();
    EXPECT_EQ(bob->session->currentIdentity()->spkID, 1u);
    EXPECT_EQ(bob->session->currentIdentity()->retainedSPKIDs, (QList<std::uint32_t>{0, 1}));
    EXPECT_EQ(test::runTask(bob->keys->loadPrekeyIndex(bob->deviceID())), (QList<std::uint32_t>{0, 1}));

    test::runTask(bob->session->connect());
    EXPECT_EQ(bob->waitFor<E::MessageReceived>().record.msgID, before);
    const MessageID after = test::runTask(ann->session->sendText(bobID, QStringLiteral("sealed for prekey 1")));
    EXPECT_EQ(bob->waitFor<E::MessageReceived>().record.msgID, after);
    const DirectoryDTO directory = test::runTask(ann->api->directory(bobID));
    EXPECT_EQ(directory.devices.value(0).signedPrekey->id, 1u);
}

} // namespace
} // namespace tessarin

/*
 * Runs real client sessions against a test server and checks what a session believes when a
 * directory answer or a peer's message cannot be relied on. The fixture starts the server, and
 * each test registers and connects its clients before it bends anything. Forged directories come
 * in through an API client that rewrites answers on arrival; forged messages go out through a
 * direct send. Where a message must be refused, the test sends a marker text after it and looks at
 * the recipient's store only once the marker has arrived.
 */
#include "tests/e2e/SessionClient.h"

#include "TessarinCore/Crypto/Conversation.h"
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
    // Read afresh for each answer, so a test can set it after its clients have registered; while
    // it is empty, answers pass unchanged.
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
    // gtest's fatal ASSERT macros cannot be used in a constructor, so a failed listen is recorded
    // here and the test body still runs.
    SessionTrustEndToEndTest() : server(testserver::ServerOptions{}) { EXPECT_TRUE(server.listen()); }

    std::unique_ptr<SessionClient> client(const QString& name, SessionClient::ApiFactory factory = {})
    {
        auto c = std::make_unique<SessionClient>(server.baseUrl(), std::move(factory));
        c->registerAccount(name);
        c->connect();
        return c;
    }

    // Hands back through `api` a plain pointer to the client the factory makes. Ownership goes to
    // the caller of the factory, so use the pointer only while the returned SessionClient lives.
    std::unique_ptr<SessionClient> alteringClient(const QString& name, AlteringAPIClient** api)
    {
        return client(name, [api](const QUrl& url) {
            auto made = std::make_unique<AlteringAPIClient>(APIClient::Configuration{url, 20});
            *api = made.get();
            return made;
        });
    }

    // Sends `payload` from `sender` to `recipient`'s devices under `conversation`, as a
    // modified client could.
    static MessageID sendDirect(SessionClient& sender, SessionClient& recipient, const MessagePayload& payload,
                                const ConversationID& conversation)
    {
        // The envelope goes to the devices the sender's own lookup verified, while `conversation`
        // is passed on unchecked. The two may therefore disagree, which the test with a misplaced
        // message needs.
        const VerifiedPeer peer = test::runTask(sender.session->lookUpPeer(recipient.userID()));
        ChatSession::SendOptions options;
        options.peer = recipient.userID();
        return test::runTask(sender.session->send(payload, conversation, peer.devices, options));
    }

    // Waits until `recipient` has taken in a text `sender` writes now, and everything sent before it.
    static void sendMarker(SessionClient& sender, SessionClient& recipient)
    {
        // The wait names no message, so a MessageReceived still pending from earlier would be
        // taken in the marker's place and fail the check. Take expected messages off the recipient
        // before calling this.
        const MessageID marker = test::runTask(sender.session->sendText(recipient.userID(), QStringLiteral("marker")));
        // Nothing sent before the marker was announced.
        EXPECT_EQ(recipient.waitFor<E::MessageReceived>().record.msgID, marker);
    }

    testserver::TestServer server;
};

// Ann is shown two devices for Bob, the real one and a ghost. The send must leave out the ghost
// and still reach the real device, rather than fail as a whole.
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
        // The copy keeps the ghost's keys and device ID and changes only the user ID, so the
        // certificate names Bob but its signature does not come from his identity key.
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
    // The ghost must not be saved with Bob's devices either, where it would outlast the rejected
    // answer.
    for (const PeerDeviceRecord& device : ann->store->fetchPeerDevices(bobID))
        EXPECT_NE(device.deviceID, ghost.deviceID);
    // The row may already be gone, so the wraps are compared only while it exists. Bob's receipt
    // below is checked either way.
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
    // This first lookup stores Bob as a contact with his real keys; the next statement
    // dereferences that record.
    test::runTask(ann->session->lookUpPeer(bobID));
    ASSERT_TRUE(ann->store->markContactVerified(bobID, oldKey, ann->store->fetchContact(bobID)->ikDhPub,
                                                QDateTime::currentDateTimeUtc()));
    // Without this precondition the later check that the contact is unverified could pass with
    // nothing having changed.
    ASSERT_TRUE(ann->store->fetchContact(bobID)->verified);

    // The directory now names a new identity key that certifies Bob's device again.
    const crypto::Ed25519PrivateKey newKey = crypto::Ed25519PrivateKey::generate();
    annAPI->alter = [&](DirectoryDTO& directory) {
        if (directory.userId != bobID.hex())
            return;
        directory.ikSigPub = base64::encode(newKey.publicKey().raw());
        for (DeviceDTO& device : directory.devices) {
            // Bob's real certificate is signed again instead of built anew, so his device still
            // checks out under the new key and the changed identity is what the lookup has to deal
            // with.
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
    // The new key replaces the stored one at once, but the verified mark given to the old key is
    // not carried over.
    const ContactRecord contact = *ann->store->fetchContact(bobID);
    EXPECT_FALSE(contact.verified);
    EXPECT_EQ(contact.ikSigPub, newKey.publicKey().raw());

    // The altered answer still applies, so this lookup meets the same new key, which now equals
    // the stored one and must raise no second event.
    test::runTask(ann->session->lookUpPeer(bobID));
    EXPECT_FALSE(ann->hasPending<E::IdentityChanged>());
}

TEST_F(SessionTrustEndToEndTest, RotationKeepsMessagesForTheOlderPrekeyReadable)
{
    auto ann = client(QStringLiteral("ann"));
    auto bob = client(QStringLiteral("bob"));
    const UserID bobID = bob->userID();
    // With Bob stopped, the text stays undelivered, sealed for the only prekey he has published so
    // far.
    bob->stop();
    const MessageID before = test::runTask(ann->session->sendText(bobID, QStringLiteral("sealed for prekey 0")));

    bob->start();
    // The order matters: the rotation runs after login but before connect, so the waiting text
    // arrives when prekey 1 is already current and can be opened only with the retained prekey 0.
    ASSERT_TRUE(test::runTask(bob->session->restore()));
    test::runTask(bob->session->login());
    bob->clock->advance(std::chrono::hours(24 * 6)); // less than two days of the prekey left
    test::runTask(bob->session->runPrekeyRotationCheck());
    bob->waitFor<E::PrekeysRotated>();
    EXPECT_EQ(bob->session->currentIdentity()->spkID, 1u);
    EXPECT_EQ(bob->session->currentIdentity()->retainedSPKIDs, (QList<std::uint32_t>{0, 1}));
    // The key store must list the same prekeys as the identity in memory, or the older one would
    // be lost at the next restore.
    EXPECT_EQ(test::runTask(bob->keys->loadPrekeyIndex(bob->deviceID())), (QList<std::uint32_t>{0, 1}));

    test::runTask(bob->session->connect());
    EXPECT_EQ(bob->waitFor<E::MessageReceived>().record.msgID, before);
    const MessageID after = test::runTask(ann->session->sendText(bobID, QStringLiteral("sealed for prekey 1")));
    EXPECT_EQ(bob->waitFor<E::MessageReceived>().record.msgID, after);
    // Receiving the second text does not show which prekey sealed it, so the directory is asked
    // which one Bob's device now publishes.
    const DirectoryDTO directory = test::runTask(ann->api->directory(bobID));
    EXPECT_EQ(directory.devices.value(0).signedPrekey->id, 1u);
}

TEST_F(SessionTrustEndToEndTest, ARecallTakesBackOnlyTheRecallersOwnMessage)
{
    auto ann = client(QStringLiteral("ann"));
    auto bob = client(QStringLiteral("bob"));
    const MessageID bobs = test::runTask(bob->session->sendText(ann->userID(), QStringLiteral("bob's words")));
    ann->waitFor<E::MessageReceived>([&](const E::MessageReceived& e) { return e.record.msgID == bobs; });

    // The conversation is the right one for this pair, so authorship is the ground left for
    // refusing the recall.
    sendDirect(*ann, *bob, MessagePayload::recall(bobs), Conversation::directID(ann->userID(), bob->userID()));
    sendMarker(*ann, *bob);
    const MessageRecord kept = *bob->store->fetchMessage(bobs);
    EXPECT_FALSE(kept.recalled);
    EXPECT_EQ(kept.body, QStringLiteral("bob's words"));
    EXPECT_FALSE(bob->hasPending<E::MessageRecalled>()) << "a refused recall is not announced";
}

TEST_F(SessionTrustEndToEndTest, AMessageFromADeviceOutsideTheSendersVerifiedDirectoryIsNeverStored)
{
    AlteringAPIClient* bobAPI = nullptr;
    auto ann = client(QStringLiteral("ann"));
    auto bob = alteringClient(QStringLiteral("bob"), &bobAPI);
    auto annLaptop = test::addSecondDevice(*ann);
    // Bob's directory of Ann no longer lists the laptop, as after its revocation; the laptop
    // still holds Ann's identity keys and signs with them.
    const UserID annID = ann->userID();
    const DeviceID laptopID = annLaptop->deviceID();
    bobAPI->alter = [&](DirectoryDTO& directory) {
        if (UserID::fromHex(directory.userId) == annID)
            directory.devices.removeIf([&](const DeviceDTO& d) { return DeviceID::fromHex(d.deviceId) == laptopID; });
    };

    const MessageID unverified = test::runTask(annLaptop->session->sendText(bob->userID(), QStringLiteral("from the laptop")));
    // The laptop and Ann's first device send separately, so the marker could overtake this text.
    // Waiting for its acceptance puts it ahead of the marker.
    annLaptop->waitFor<E::MessageAccepted>([&](const E::MessageAccepted& e) { return e.messageID == unverified; });
    sendMarker(*ann, *bob);
    EXPECT_FALSE(bob->store->fetchMessage(unverified).has_value());
}

TEST_F(SessionTrustEndToEndTest, ADirectMessageNamingAnotherPairsConversationIsNotStored)
{
    auto ann = client(QStringLiteral("ann"));
    auto bob = client(QStringLiteral("bob"));
    auto cat = client(QStringLiteral("cat"));
    // The ID is computed from the two user IDs alone, so Ann can name a chat she has no part in.
    const ConversationID bobAndCat = Conversation::directID(bob->userID(), cat->userID());
    // Cat's text creates the chat in Bob's store first, giving the checks below a peer and a
    // message count that a misplaced text could disturb.
    const MessageID fromCat = test::runTask(cat->session->sendText(bob->userID(), QStringLiteral("hi bob")));
    EXPECT_EQ(bob->waitFor<E::MessageReceived>().record.msgID, fromCat);

    const MessageID misplaced =
        sendDirect(*ann, *bob, MessagePayload::text(QStringLiteral("in your chat with cat")), bobAndCat);
    sendMarker(*ann, *bob);
    EXPECT_FALSE(bob->store->fetchMessage(misplaced).has_value());
    EXPECT_EQ(bob->store->fetchConversation(bobAndCat)->peerUserID, cat->userID());
    // The limit of 10 leaves room for a second message to show; only Cat's may be there.
    EXPECT_EQ(bob->store->fetchMessagesBefore(bobAndCat, std::nullopt, 10).size(), 1u);
}

} // namespace
} // namespace tessarin

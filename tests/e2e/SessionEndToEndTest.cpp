/*
 * Drives whole chat sessions against a real server object in the same process and checks what the
 * clients, their stores and the server's request log show afterwards. A test creates clients
 * through the fixture, acts through a session, waits for the matching event on the receiving side
 * and only then reads the store, because delivery and acceptance arrive later than the call that
 * caused them. To prove that something did not happen, the tests send a marker message and expect
 * it to be the next one received. Faults such as refused upgrades or dropped sockets are switched
 * on through the server's control object.
 */
#include "tests/e2e/SessionClient.h"

#include "TessarinCore/Crypto/Conversation.h"
#include "TessarinCore/Protocol/Frame.h"
#include "tools/testserver/TestControl.h"
#include "tools/testserver/TestServer.h"
#include "tests/calls/WaitUntil.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>

namespace tessarin {
namespace {

using namespace std::chrono_literals;
using test::SessionClient;
namespace E = SessionEvents;

testserver::ServerOptions sessionServerOptions()
{
    // The tests read the request log, refuse upgrades and drop sockets through server.control(),
    // so test control is switched on for the whole fixture.
    testserver::ServerOptions options;
    options.testControl = true;
    return options;
}

class SessionEndToEndTest : public ::testing::Test {
protected:
    // ASSERT_TRUE returns from its function and so cannot be used in a constructor. A failed
    // listen() is therefore recorded as a failure, but the test body still runs.
    SessionEndToEndTest() : server(sessionServerOptions()) { EXPECT_TRUE(server.listen()); }

    // Returns a client that is registered and connected, in that order, since connecting needs the
    // identity that registration creates. The caller owns it; as a local of the test body it is
    // gone before the fixture's server is.
    std::unique_ptr<SessionClient> client(const QString& name, SessionClient::ApiFactory factory = {})
    {
        auto c = std::make_unique<SessionClient>(server.baseUrl(), std::move(factory));
        c->registerAccount(name);
        c->connect();
        return c;
    }

    // Reads the store anew at each call, so a check after an event sees the saved record and not
    // the copy the event carried.
    static std::optional<MessageRecord> message(SessionClient& c, const MessageID& id) { return c.store->fetchMessage(id); }

    testserver::TestServer server;
};

TEST_F(SessionEndToEndTest, RegistersAndRestoresWithoutRegisteringAgain)
{
    auto ann = client(QStringLiteral("ann"));
    const LocalIdentity before = *ann->session->currentIdentity();
    ann->restart();
    EXPECT_FALSE(ann->session->currentIdentity().has_value());
    // Cleared after the restart and before restore(), so the empty log expected below covers
    // restore() alone: the identity has to come from what the device saved, without a request.
    server.control()->clearRequestLog();
    ASSERT_TRUE(test::runTask(ann->session->restore()));
    const LocalIdentity after = *ann->session->currentIdentity();
    EXPECT_EQ(after.userID, before.userID);
    EXPECT_EQ(after.deviceID, before.deviceID);
    EXPECT_EQ(after.ikSig.raw(), before.ikSig.raw());
    EXPECT_EQ(after.retainedSPKIDs, QList<std::uint32_t>{0});
    EXPECT_TRUE(server.control()->requestLog().isEmpty());
    // Connecting talks to the server, so it has to follow the check of the empty log. It also
    // shows that the restored identity is good enough to go online.
    ann->connect();

    // A fresh installation has nothing to restore.
    SessionClient fresh(server.baseUrl());
    EXPECT_FALSE(test::runTask(fresh.session->restore()));
    // With no identity to restore, login() has to fail with an exception and not create an account
    // on the way.
    EXPECT_THROW(test::runTask(fresh.session->login()), SessionError);
}

TEST_F(SessionEndToEndTest, TextReachesThePeerAndTheSendersOtherDevice)
{
    auto ann = client(QStringLiteral("ann"));
    auto bob = client(QStringLiteral("bob"));
    auto annLaptop = test::addSecondDevice(*ann);

    const MessageID sent = test::runTask(ann->session->sendText(bob->userID(), QStringLiteral("hi bob")));
    const auto received = bob->waitFor<E::MessageReceived>();
    EXPECT_EQ(received.record.msgID, sent);
    EXPECT_EQ(received.record.body, QStringLiteral("hi bob"));
    EXPECT_EQ(received.record.state, MessageState::delivered);
    EXPECT_FALSE(received.record.outgoing);
    EXPECT_EQ(received.record.convID, Conversation::directID(ann->userID(), bob->userID()));
    EXPECT_EQ(bob->store->fetchConversation(received.record.convID)->peerUserID, ann->userID());

    // sendText() returns before the server's answer is handled. The sent state and the removal of
    // the outbox entry belong to the acceptance, so both checks have to wait for this event.
    ann->waitFor<E::MessageAccepted>([&](const E::MessageAccepted& e) { return e.messageID == sent; });
    EXPECT_EQ(message(*ann, sent)->state, MessageState::sent);
    EXPECT_FALSE(ann->store->outboxEntry(sent).has_value());

    // The laptop gets the same message ID through MessageReceived, but marked outgoing, since its
    // own account wrote it.
    const auto copy = annLaptop->waitFor<E::MessageReceived>();
    EXPECT_EQ(copy.record.msgID, sent);
    EXPECT_TRUE(copy.record.outgoing);
    // Which peer the laptop's copy belongs to comes from the account's synced contacts.
    EXPECT_EQ(annLaptop->store->fetchConversation(copy.record.convID)->kind, ConversationKind::direct);

    // Bob acknowledged: a reconnect delivers nothing again.
    bob->restart();
    ASSERT_TRUE(test::runTask(bob->session->restore()));
    bob->connect();
    const MessageID next = test::runTask(ann->session->sendText(bob->userID(), QStringLiteral("second")));
    // If the first text were delivered again, it would be the first event after the reconnect and
    // its ID would differ from next.
    EXPECT_EQ(bob->waitFor<E::MessageReceived>().record.msgID, next);
}

TEST_F(SessionEndToEndTest, TextsSentWhileThePeerIsOfflineArriveInOrderOnce)
{
    auto ann = client(QStringLiteral("ann"));
    auto bob = client(QStringLiteral("bob"));
    test::runTask(bob->session->disconnect());

    QList<MessageID> sent;
    for (const char* text : {"one", "two", "three"})
        sent.append(test::runTask(ann->session->sendText(bob->userID(), QString::fromLatin1(text))));

    bob->connect();
    QList<MessageID> received;
    for (int i = 0; i < 3; ++i)
        received.append(bob->waitFor<E::MessageReceived>().record.msgID);
    // Comparing the lists checks content and order together: a swapped pair or a text delivered
    // twice among the first three makes them differ.
    EXPECT_EQ(received, sent);
    const MessageID marker = test::runTask(ann->session->sendText(bob->userID(), QStringLiteral("marker")));
    EXPECT_EQ(bob->waitFor<E::MessageReceived>().record.msgID, marker);
    // Three texts and the marker make 4. The limit of 10 leaves room for a surplus row to show up
    // in the count.
    EXPECT_EQ(bob->store->fetchMessagesBefore(Conversation::directID(ann->userID(), bob->userID()), std::nullopt, 10).size(), 4u);
}

// The send time is the sender's clock: one that runs behind keeps its time, one ahead of the
// receiver's (by mistake or on purpose) cannot keep its message below the answers to it.
TEST_F(SessionEndToEndTest, AMessageStampedAfterItArrivedTakesItsArrivalTime)
{
    auto ann = client(QStringLiteral("ann"));
    auto bob = client(QStringLiteral("bob"));
    // One ordinary message first, so that the conversation already exists on both sides before
    // bob's clock is moved.
    test::runTask(ann->session->sendText(bob->userID(), QStringLiteral("hi")));
    bob->waitFor<E::MessageReceived>();
    const ConversationID conversation = Conversation::directID(ann->userID(), bob->userID());

    struct Case {
        std::chrono::hours bobsClock;
        bool keepsItsTime;
    };
    // With -1h bob's stamp lies an hour before the arrival and is kept. With 24h * 365, which is
    // 8760 hours ahead, it lies after the arrival, so ann stores her own receivedAt instead.
    for (const Case& c : {Case{-1h, true}, Case{24h * 365, false}}) {
        SCOPED_TRACE(c.bobsClock.count());
        bob->clock->advance(c.bobsClock);
        const MessageID stamped = test::runTask(bob->session->sendText(ann->userID(), QStringLiteral("stamped")));
        const MessageRecord arrived = ann->waitFor<E::MessageReceived>([&](const E::MessageReceived& e) {
                                             return e.record.msgID == stamped;
                                         }).record;
        // Undone at once, so that the next case starts from the normal time and the two shifts do
        // not add up. The stamp is read from bob's store below and is not affected.
        bob->clock->advance(-c.bobsClock);
        const qint64 bobsTime = bob->store->fetchMessage(stamped)->sentAt;
        EXPECT_EQ(ann->store->fetchMessage(stamped)->sentAt, c.keepsItsTime ? bobsTime : arrived.receivedAt);
        // The conversation's activity time must not follow the future stamp either, or it would
        // run ahead of ann's own clock.
        EXPECT_LE(ann->store->fetchConversation(conversation)->lastActivityAt, ann->clock->nowMillis());

        // Ann's answer is the newest message of the conversation.
        const MessageID answer = test::runTask(ann->session->sendText(bob->userID(), QStringLiteral("answer")));
        // With no upper bound and a limit of 1 the store returns its newest message. Had the stamp
        // a year ahead been kept, it would be returned here in place of the answer.
        EXPECT_EQ(ann->store->fetchMessagesBefore(conversation, std::nullopt, 1).front().msgID, answer);
        bob->waitFor<E::MessageReceived>([&](const E::MessageReceived& e) { return e.record.msgID == answer; });
    }
}

TEST_F(SessionEndToEndTest, OutboxIsResentUnchangedAfterTheServerRefusedTheSocket)
{
    auto ann = client(QStringLiteral("ann"));
    auto bob = client(QStringLiteral("bob"));
    // Refusal is switched on before the socket is dropped; the other way round the client could
    // reconnect in between and the text would simply go out.
    server.control()->refuseUpgrades(503);
    server.control()->dropSocket(ann->deviceID().hex());
    ann->waitFor<E::ConnectionState>([](const E::ConnectionState& e) { return !ChatSession::isConnected(e.state); });

    const MessageID sent = test::runTask(ann->session->sendText(bob->userID(), QStringLiteral("later")));
    // Keeps a copy of the entry while it exists: the acceptance removes it from the outbox, and
    // the resend further down needs the very same envelope.
    const std::optional<OutboxRecord> waiting = ann->store->outboxEntry(sent);
    ASSERT_TRUE(waiting.has_value());
    // Failed is not final here: the entry stays in the outbox, and the reconnect below delivers it
    // under the same message ID and turns the state to sent.
    EXPECT_EQ(message(*ann, sent)->state, MessageState::failed);

    server.control()->refuseUpgrades(0);
    test::runTask(ann->session->reconnectNow());
    const auto received = bob->waitFor<E::MessageReceived>();
    EXPECT_EQ(received.record.msgID, sent);
    ann->waitFor<E::MessageAccepted>([&](const E::MessageAccepted& e) { return e.messageID == sent; });
    EXPECT_EQ(message(*ann, sent)->state, MessageState::sent);

    // The same envelope once more, as the server sees a resend: a new delivery, stored once.
    ChatConnection raw(ChatConnection::Configuration{QUrl(server.baseUrl() + QStringLiteral("/v1/ws")), *ann->api->token(),
                                                     25s, 1s, 60s});
    // The event stream is taken before start(), so that the change to connected cannot pass
    // unseen.
    auto rawEvents = raw.events();
    raw.start();
    // Skips events until the connection is up, since the frame can only be sent then. A stream
    // that ends early yields no event and fails the test instead of looping on.
    while (true) {
        auto event = test::runTask(rawEvents->next());
        ASSERT_TRUE(event.has_value());
        if (auto* changed = std::get_if<ConnectionEvent::StateChanged>(&*event); changed && ChatSession::isConnected(changed->state))
            break;
    }
    test::runTask(raw.sendData(Frame::send(waiting->envelope)));
    raw.stop();
    const MessageID marker = test::runTask(ann->session->sendText(bob->userID(), QStringLiteral("marker")));
    EXPECT_EQ(bob->waitFor<E::MessageReceived>().record.msgID, marker);
    // "later" and the marker make 2; a third row would mean that the resent envelope was stored as
    // a new message.
    EXPECT_EQ(bob->store->fetchMessagesBefore(received.record.convID, std::nullopt, 10).size(), 2u);
}

TEST_F(SessionEndToEndTest, AServerThatRefusesEveryFreshTokenIsAskedAgainOnlyAfterAWait)
{
    auto ann = client(QStringLiteral("ann"));
    // Counts the logins by their verify request, the step that gets a new token, since the log was
    // last cleared.
    const auto logins = [this] {
        const QList<testserver::TestControl::LoggedRequest> log = server.control()->requestLog();
        return std::count_if(log.begin(), log.end(), [](const auto& r) { return r.path == QStringLiteral("/v1/auth/verify"); });
    };
    // Tells whether the session has begun a wait of exactly this length on ann's test clock,
    // whether or not it has ended.
    const auto began = [&ann](std::chrono::milliseconds wait) {
        return std::find(ann->clock->started.begin(), ann->clock->started.end(), wait) != ann->clock->started.end();
    };
    server.control()->clearRequestLog();
    server.control()->refuseUpgrades(401);
    server.control()->dropSocket(ann->deviceID().hex());

    // The first refusal is answered by logging in at once; a refusal of the token just got
    // means the next login waits, and the one after it longer.
    ASSERT_TRUE(test::waitUntil([&] { return began(2s) || logins() > 3; }, 15000)) << logins() << " logins";
    EXPECT_EQ(logins(), 1);
    ASSERT_TRUE(test::waitUntil([&] { return began(4s) || logins() > 3; }, 15000)) << logins() << " logins";
    EXPECT_EQ(logins(), 2);

    // Quitting does not sit out the wait.
    test::runTask(ann->session->shutdown());
    ASSERT_TRUE(test::waitUntil([&] { return ann->session->backgroundWork() == 0; }, 15000));
    // The 4s wait has to be listed as cut short. Idle background work alone would not tell a
    // cancelled wait from one that had simply run out.
    EXPECT_NE(std::find(ann->clock->cutShort.begin(), ann->clock->cutShort.end(), 4s), ann->clock->cutShort.end());
}

TEST_F(SessionEndToEndTest, RecallWorksInsideTheWindowOnly)
{
    auto ann = client(QStringLiteral("ann"));
    auto bob = client(QStringLiteral("bob"));
    const MessageID first = test::runTask(ann->session->sendText(bob->userID(), QStringLiteral("oops")));
    bob->waitFor<E::MessageReceived>();
    ann->waitFor<E::MessageAccepted>([&](const E::MessageAccepted& e) { return e.messageID == first; });

    test::runTask(ann->session->recall(first, bob->userID()));
    EXPECT_TRUE(message(*ann, first)->recalled);
    EXPECT_EQ(ann->waitFor<E::MessageRecalled>().messageID, first) << "a recall of this device is announced";
    const E::MessageRecalled recalled = bob->waitFor<E::MessageRecalled>();
    EXPECT_EQ(recalled.messageID, first);
    EXPECT_EQ(recalled.conversationID, message(*bob, first)->convID);
    EXPECT_TRUE(message(*bob, first)->recalled);
    // The recalled record stays in bob's store under its ID, but its text is gone.
    EXPECT_FALSE(message(*bob, first)->body.has_value());

    const MessageID second = test::runTask(ann->session->sendText(bob->userID(), QStringLiteral("kept")));
    bob->waitFor<E::MessageReceived>();
    ann->waitFor<E::MessageAccepted>([&](const E::MessageAccepted& e) { return e.messageID == second; });
    // Only ann's clock moves past the window. The recall then has to throw and leave nothing in
    // her control outbox, since an entry there could still go out later.
    ann->clock->advance(121s);
    EXPECT_THROW(test::runTask(ann->session->recall(second, bob->userID())), RecallError);
    EXPECT_TRUE(ann->store->controlOutboxEntries().empty());
    EXPECT_FALSE(message(*ann, second)->recalled);
    const MessageID marker = test::runTask(ann->session->sendText(bob->userID(), QStringLiteral("marker")));
    // A recall sent in spite of the exception would have left before the marker, so once the
    // marker is here bob's copy can be checked.
    EXPECT_EQ(bob->waitFor<E::MessageReceived>().record.msgID, marker);
    EXPECT_FALSE(message(*bob, second)->recalled);
}

TEST_F(SessionEndToEndTest, TypingTravelsLiveAndIsNeverStored)
{
    auto ann = client(QStringLiteral("ann"));
    auto bob = client(QStringLiteral("bob"));
    test::runTask(ann->session->peer(bob->userID()));
    test::runTask(ann->session->sendTyping(bob->userID(), true));
    const auto typing = bob->waitFor<E::Typing>();
    EXPECT_EQ(typing.userID, ann->userID());
    EXPECT_TRUE(typing.active);
    const ConversationID conversation = Conversation::directID(ann->userID(), bob->userID());
    EXPECT_EQ(typing.conversationID, conversation);
    EXPECT_TRUE(bob->store->fetchMessagesBefore(conversation, std::nullopt, 10).empty());
    EXPECT_TRUE(ann->store->fetchMessagesBefore(conversation, std::nullopt, 10).empty());
    // The control outbox is checked as well as the messages: a queued typing notice would be sent
    // later, when it is no longer true.
    EXPECT_TRUE(ann->store->controlOutboxEntries().empty());
}

TEST_F(SessionEndToEndTest, ARevokedDeviceStopsWithTheRevokedEvent)
{
    auto ann = client(QStringLiteral("ann"));
    auto annLaptop = test::addSecondDevice(*ann);
    test::runTask(ann->api->revokeDevice(annLaptop->deviceID()));
    // The empty argument sets no condition on the event; the longer limit leaves time for the
    // revocation to reach the laptop.
    annLaptop->waitFor<E::SessionRevoked>({}, 30s);
    EXPECT_FALSE(annLaptop->session->hasConnection());
}

TEST_F(SessionEndToEndTest, AMessageFromADeviceNoLongerInTheDirectoryIsTakenOffTheServerAfterOneRefresh)
{
    auto ann = client(QStringLiteral("ann"));
    auto bob = client(QStringLiteral("bob"));
    auto annLaptop = test::addSecondDevice(*ann);
    // Bob is offline so that the message waits on the server until its sending device has left
    // ann's directory. Online, he would accept it while the laptop was still listed.
    test::runTask(bob->session->disconnect());
    const MessageID refused =
        test::runTask(annLaptop->session->sendText(bob->userID(), QStringLiteral("from a device about to go")));
    // Revoked only once the server holds the message, or the revocation may overtake it.
    annLaptop->waitFor<E::MessageAccepted>([&](const E::MessageAccepted& e) { return e.messageID == refused; });
    test::runTask(ann->api->revokeDevice(annLaptop->deviceID()));
    annLaptop->waitFor<E::SessionRevoked>({}, 30s);

    // Counts the requests for ann's key directory since the log was last cleared. The path has to
    // match exactly, so reads of other users' keys do not count.
    auto directoryFetches = [&] {
        int count = 0;
        for (const auto& request : server.control()->requestLog())
            count += request.path == QStringLiteral("/v1/keys/") + ann->userID().hex() ? 1 : 0;
        return count;
    };
    // Carol's marker comes after the refused message, so that was handled (and acknowledged)
    // first; her sends fetch no directory of ann's. The first sight of ann costs one fetch,
    // the refresh for the unknown device one more.
    auto carol = client(QStringLiteral("carol"));
    // Cleared after carol's registration and before bob connects, so the count covers just his
    // handling of the waiting message.
    server.control()->clearRequestLog();
    bob->connect();
    const MessageID marker = test::runTask(carol->session->sendText(bob->userID(), QStringLiteral("marker")));
    EXPECT_EQ(bob->waitFor<E::MessageReceived>().record.msgID, marker);
    EXPECT_EQ(directoryFetches(), 2);

    // Not delivered again: no fetch for it on the next connect.
    bob->restart();
    ASSERT_TRUE(test::runTask(bob->session->restore()));
    server.control()->clearRequestLog();
    bob->connect();
    const MessageID next = test::runTask(carol->session->sendText(bob->userID(), QStringLiteral("next")));
    EXPECT_EQ(bob->waitFor<E::MessageReceived>().record.msgID, next);
    // Had bob left the message unacknowledged, it would come again on this connect and its unknown
    // device would cost at least one fetch.
    EXPECT_EQ(directoryFetches(), 0);
    EXPECT_TRUE(bob->store->fetchMessagesBefore(Conversation::directID(ann->userID(), bob->userID()), std::nullopt, 10)
                    .empty());
}

TEST_F(SessionEndToEndTest, SendingAStoredMessageAgainQueuesItAndMakesItPending)
{
    auto ann = client(QStringLiteral("ann"));
    auto bob = client(QStringLiteral("bob"));
    const ConversationID conversation = Conversation::directID(ann->userID(), bob->userID());
    test::runTask(ann->session->ensureConversation(conversation, ConversationKind::direct, bob->userID()));
    const MessageID id = test::runTask(ann->session->saveOutgoingText(QStringLiteral("again"), conversation));
    // Sets up the starting point, a stored message that failed and has no delivery under way.
    ann->store->markMessageFailed(id);

    const VerifiedPeer peer = test::runTask(ann->session->peer(bob->userID()));
    ChatSession::SendOptions options;
    options.peer = bob->userID();
    // Handing over the stored record makes send() reuse its ID. Without it the text would go out
    // as a new message, and bob would not receive this ID.
    options.existing = *message(*ann, id);
    test::runTask(ann->session->send(MessagePayload::text(QStringLiteral("again")), conversation, peer.devices, options));
    // Both checks come before the wait for the acceptance, which removes the outbox entry and
    // moves the state on to sent.
    EXPECT_NE(message(*ann, id)->state, MessageState::failed);
    EXPECT_TRUE(ann->store->outboxEntry(id).has_value());
    EXPECT_EQ(bob->waitFor<E::MessageReceived>().record.msgID, id);
    ann->waitFor<E::MessageAccepted>([&](const E::MessageAccepted& e) { return e.messageID == id; });
    EXPECT_EQ(message(*ann, id)->state, MessageState::sent);
}

TEST_F(SessionEndToEndTest, ADirectPeerIsFoundThroughTheSyncedContacts)
{
    auto ann = client(QStringLiteral("ann"));
    auto bob = client(QStringLiteral("bob"));
    const ConversationID conversation = Conversation::directID(ann->userID(), bob->userID());
    // Bob has exchanged nothing with ann, so the conversation ID by itself does not tell him who
    // the peer is.
    EXPECT_FALSE(test::runTask(bob->session->findDirectPeer(conversation)).has_value());

    // The staged contact carries ann's user ID as its item ID and an empty object as content, so
    // the ID alone has to be enough to find her.
    bob->store->stageSyncChange(Proto::SyncDomain::contact, SyncItemID(ann->userID().bytes()), "{}",
                                QDateTime::currentMSecsSinceEpoch());
    EXPECT_EQ(test::runTask(bob->session->findDirectPeer(conversation)), ann->userID());
    EXPECT_TRUE(bob->store->fetchContact(ann->userID()).has_value());
}

TEST_F(SessionEndToEndTest, ShutdownStopsADevicePlatformRepairInFlight)
{
    auto ann = client(QStringLiteral("ann"));
    // Ends ann's own session first, because the second one below opens the same chat.db and keys.
    // The client object itself stays, as its folder and keychain are still used.
    ann->stop();
    // The same account on an engine of another platform: its login starts a repair.
    KeyStore keys(ann->keychain, QStringLiteral("test.keys"));
    ChatStore store(ann->folder.filePath(QStringLiteral("chat.db")));
    APIClient api(APIClient::Configuration{QUrl(server.baseUrl()), 20});
    ChatSession session(api, store, keys, AttachmentVault(ann->folder.filePath(QStringLiteral("Attachments"))),
                        Proto::Platform::windows);
    ASSERT_TRUE(test::runTask(session.restore()));
    // Cleared after restore(), so the log holds only what the login and the repair it starts have
    // sent.
    server.control()->clearRequestLog();
    test::runTask(session.login());
    test::runTask(session.shutdown());
    // No event loop runs between creating the spy and reading backgroundWork(). If work is left,
    // its idle signal is still to come; if none is left, waiting for a signal would only time out.
    QSignalSpy idle(&session, &ChatSession::backgroundIdle);
    if (session.backgroundWork() > 0) {
        ASSERT_TRUE(idle.wait(20000));
    }
    // A request to the certificate path would mean that the repair went on after shutdown(). The
    // check waits for idle, since work still running could send it later.
    for (const auto& request : server.control()->requestLog())
        EXPECT_NE(request.path.toStdString(), "/v1/devices/self/certificate");
    // Closed only once the background work is done, as that work may still use the store. The
    // session is declared last and so is destroyed before the objects it was given.
    store.close();
}

} // namespace
} // namespace tessarin

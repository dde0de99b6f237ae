/*
 * Runs chat sessions against a test server to check group messaging and group notices from end to
 * end. Group operations are built and signed here and written straight into a client's store; the
 * session then works from that stored chain when it sends, receives or records notices. Clients of
 * one test share the server but keep separate stores, so two of them can hold different chains for
 * the same group id. Sending is asynchronous, so the tests wait for the accepted or received event
 * before they look for its effects.
 */
#include "tests/e2e/LogCapture.h"
#include "tests/e2e/SessionClient.h"

#include "TessarinCore/Crypto/GroupChain.h"
#include "TessarinCore/Crypto/GroupOp.h"
#include "TessarinCore/Protocol/ProtoError.h"
#include "tools/testserver/TestServer.h"

#include <QSignalSpy>

#include <algorithm>

#include <gtest/gtest.h>

namespace tessarin {
namespace {

using test::SessionClient;
using Type = Proto::GroupOpType;
namespace E = SessionEvents;

using test::LogCapture;

class SessionGroupEndToEndTest : public ::testing::Test {
protected:
    SessionGroupEndToEndTest() : server(testserver::ServerOptions{}) { EXPECT_TRUE(server.listen()); }

    // Registers before connecting, because the session needs an account to connect with. The
    // caller owns the client as a local of the test body, so it is destroyed before the fixture's
    // server.
    std::unique_ptr<SessionClient> client(const QString& name)
    {
        auto c = std::make_unique<SessionClient>(server.baseUrl());
        c->registerAccount(name);
        c->connect();
        return c;
    }

    // The operation that follows `state`, signed with `key`.
    static GroupOp signedOp(const GroupChain::State& state, const UserID& actor, const crypto::Ed25519PrivateKey& key,
                            Type type, const QByteArray& payload)
    {
        // The epoch comes from the state: an empty state gives epoch 0, a state at epoch 2 gives
        // 3. Signing comes last, once every field is set.
        GroupOp op = GroupOp::after(state, actor, type, payload, QDateTime::currentDateTimeUtc());
        op.sign(key);
        return op;
    }
    // Starts from an empty state, so this is the operation at epoch 0. The creator is its actor
    // and signs it with the current identity key; callers list only the other members.
    static GroupOp create(const ConversationID& group, SessionClient& creator, const QList<UserID>& members)
    {
        return signedOp(GroupChain::State(group), creator.userID(), creator.session->currentIdentity()->ikSig,
                        Type::create, GroupOp::encodeMembers(members));
    }
    static GroupOpRecord record(const GroupOp& op) { return {op.convID, op.epoch, op.serialized(), 0}; }

    static MessagePayload text(const char* body) { return MessagePayload::text(QString::fromUtf8(body)); }
    // Returns the message id once the send task ends, which can be before the server has accepted
    // the message. Callers match later events against this id.
    static MessageID sendToGroup(SessionClient& sender, const ConversationID& group, const char* body)
    {
        return test::runTask(sender.session->sendToGroup(text(body), group, Proto::MessageClass::persistent, true));
    }

    testserver::TestServer server;
};

TEST_F(SessionGroupEndToEndTest, GroupTextReachesEveryReachableMemberAndOnlyMembersAreHeard)
{
    auto ann = client(QStringLiteral("ann"));
    auto bob = client(QStringLiteral("bob"));
    auto cat = client(QStringLiteral("cat"));
    const UserID ghost = UserID::random(); // never registered: no directory to be had
    const ConversationID group = ConversationID::random();
    const GroupOp created = create(group, *ann, {bob->userID(), cat->userID(), ghost});
    // All three stores get the same operation by hand, so the members agree on the chain without
    // any operation having to travel between them.
    for (SessionClient* member : {ann.get(), bob.get(), cat.get()})
        member->store->saveGroupOp(record(created));

    // Must exist before the send, since the line about the unreachable member is logged while
    // sending.
    LogCapture log;
    const MessageID sent = sendToGroup(*ann, group, "hi all");
    for (SessionClient* member : {bob.get(), cat.get()}) {
        const auto received =
            member->waitFor<E::MessageReceived>([&](const E::MessageReceived& e) { return e.record.msgID == sent; });
        EXPECT_EQ(received.record.convID, group);
        EXPECT_EQ(received.record.body, QStringLiteral("hi all"));
        EXPECT_EQ(member->store->fetchConversation(group)->kind, ConversationKind::group);
    }
    ann->waitFor<E::MessageAccepted>([&](const E::MessageAccepted& e) { return e.messageID == sent; });
    // The expected line says that the directory of this user could not be fetched and that the
    // message is not sent to him. One unreachable member is skipped and the send still succeeds
    // for the others.
    EXPECT_TRUE(log.contains(QString::fromUtf8("取不到 %1 的目录，本条消息不发给他").arg(ghost.shortHex())));
    EXPECT_EQ(ann->store->fetchConversation(group)->kind, ConversationKind::group);

    // A text saved first is delivered to the group under its own id.
    const MessageID saved = test::runTask(ann->session->saveOutgoingText(QStringLiteral("saved first"), group));
    test::runTask(ann->session->deliverMessage(saved));
    // Needs no filter: cat's "hi all" event was taken by the loop above, so the next one must be
    // the saved text.
    EXPECT_EQ(cat->waitFor<E::MessageReceived>().record.msgID, saved);

    // Someone outside the stored chain is not heard in the group, whatever his own copy says.
    auto dan = client(QStringLiteral("dan"));
    // Only dan's store holds this chain, which makes him a member in his own eyes and lets his
    // send go through. Bob's store still has the chain ann created under the same id.
    dan->store->saveGroupOp(record(create(group, *dan, {bob->userID()})));
    const MessageID intruding = sendToGroup(*dan, group, "let me in");
    dan->waitFor<E::MessageAccepted>([&](const E::MessageAccepted& e) { return e.messageID == intruding; });
    // The marker is sent after the server accepted dan's message, so once bob has it, dan's
    // message has had its turn. Without it, the missing row could just mean that bob had not got
    // that far.
    const MessageID marker = sendToGroup(*cat, group, "marker");
    bob->waitFor<E::MessageReceived>([&](const E::MessageReceived& e) { return e.record.msgID == marker; });
    EXPECT_FALSE(bob->store->fetchMessage(intruding).has_value());
}

TEST_F(SessionGroupEndToEndTest, SendRefusesGroupsItCannotTrust)
{
    auto ann = client(QStringLiteral("ann"));
    auto bob = client(QStringLiteral("bob"));
    const UserID ghost = UserID::random();
    const crypto::Ed25519PrivateKey otherKey = crypto::Ed25519PrivateKey::generate();

    // Both functions take the group id because each case runs in a new random group, so records
    // and expected error can only be built inside the loop.
    struct Case {
        const char* name;
        std::function<QList<GroupOpRecord>(const ConversationID&)> records;
        std::function<SessionError(const ConversationID&)> expected;
    };
    const Case cases[] = {
        {"not a member",
         [&](const ConversationID& g) { return QList<GroupOpRecord>{record(create(g, *bob, {ghost}))}; },
         [](const ConversationID& g) { return SessionError::notGroupMember(g); }},
        {"a stored operation no longer decodes",
         [&](const ConversationID& g) {
             return QList<GroupOpRecord>{record(create(g, *ann, {bob->userID()})), {g, 1, QByteArray("junk"), 0}};
         },
         [](const ConversationID& g) { return SessionError::groupChainBroken(g, QString::fromUtf8("本地记录损坏")); }},
        {"signed with another key",
         [&](const ConversationID& g) {
             // The operation names ann as its actor but carries a signature by an unrelated key,
             // so the replay breaks at epoch 0, the epoch given to badSignature below.
             return QList<GroupOpRecord>{record(signedOp(GroupChain::State(g), ann->userID(), otherKey, Type::create,
                                                         GroupOp::encodeMembers({bob->userID()})))};
         },
         [](const ConversationID& g) {
             return SessionError::groupChainBroken(g, GroupChain::ChainError::badSignature(0).reasonText());
         }},
        {"no member device but this one",
         [&](const ConversationID& g) { return QList<GroupOpRecord>{record(create(g, *ann, {ghost}))}; },
         [&](const ConversationID&) { return SessionError::noVerifiedDevice(ann->userID()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ConversationID group = ConversationID::random();
        for (const GroupOpRecord& stored : c.records(group))
            ann->store->saveGroupOp(stored);
        // Caught by hand because EXPECT_THROW checks only the type, while the cases differ in the
        // value of the error.
        try {
            sendToGroup(*ann, group, "hello?");
            ADD_FAILURE() << "sent";
        } catch (const SessionError& error) {
            EXPECT_EQ(error, c.expected(group)) << error.description().toStdString();
        }
    }

    // An unreadable record empties the whole state, valid records before it included.
    const ConversationID damaged = ConversationID::random();
    ann->store->saveGroupOp(record(create(damaged, *ann, {bob->userID()})));
    ann->store->saveGroupOp({damaged, 1, QByteArray("junk"), 0});
    const GroupChain::ReplayResult chain = test::runTask(ann->session->groupChainState(damaged));
    // The create operation at epoch 0 is sound; the break is reported at the junk record's epoch,
    // 1.
    EXPECT_EQ(chain.brokenAt, 1u);
    EXPECT_TRUE(chain.state.members.isEmpty());
    // No epoch at all, rather than 0, which would mean that a create operation had been applied.
    EXPECT_FALSE(chain.state.epoch.has_value());

    SessionClient unregistered(server.baseUrl());
    EXPECT_THROW(sendToGroup(unregistered, damaged, "hello?"), SessionError);
}

TEST_F(SessionGroupEndToEndTest, NoticesOfNewOperationsAreStoredOnce)
{
    auto ann = client(QStringLiteral("ann"));
    const UserID bob = UserID::random();
    const UserID cat = UserID::random();
    const crypto::Ed25519PrivateKey bobKey = crypto::Ed25519PrivateKey::generate();
    const ConversationID group = ConversationID::random();

    // Notices need decodable operations only; the chain's own rules are the replay's business.
    GroupChain::State state(group);
    // Moves epoch and head hash on by hand, without a replay. If they stayed put, every operation
    // would be built as the first one, at epoch 0.
    auto append = [&](Type type, const QByteArray& payload) {
        const GroupOp op = signedOp(state, bob, bobKey, type, payload);
        ann->store->saveGroupOp(record(op));
        state.epoch = op.epoch;
        state.headHash = op.hash();
    };
    // The four operations get epochs 0 to 3: create, ann added, name set, ann removed.
    append(Type::create, GroupOp::encodeMembers({cat}));
    append(Type::addMember, GroupOp::encodeMembers({ann->userID()}));
    append(Type::setName, GroupChain::hashName(QStringLiteral("team")));
    append(Type::removeMember, GroupOp::encodeMembers({ann->userID()}));
    test::runTask(ann->session->ensureConversation(group, ConversationKind::group, std::nullopt));
    ConversationRecord conversation = *ann->store->fetchConversation(group);
    // The name operation carries only a hash, so the readable name that the rename notice should
    // show is put into the title here.
    conversation.title = QStringLiteral("team");
    ann->store->saveConversation(conversation);

    auto notices = [&] {
        QList<GroupNotice> found;
        for (const MessageRecord& message : ann->store->fetchMessagesBefore(group, std::nullopt, 20)) {
            if (const std::optional<GroupNotice> notice = groupNotice(message))
                found.append(*notice);
        }
        // Sorted by epoch so the comparison does not depend on the order in which the store
        // returns messages.
        std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.epoch < b.epoch; });
        return found;
    };
    QSignalSpy changed(ann->session.get(), &ChatSession::storeChanged);
    test::runTask(ann->session->recordGroupNotices(group, std::nullopt, std::nullopt));
    EXPECT_TRUE(notices().isEmpty());

    // Covers epochs up to and including 2. The create at epoch 0 yields no notice, which leaves
    // the add at 1 and the rename at 2.
    test::runTask(ann->session->recordGroupNotices(group, 2u, std::nullopt));
    const QList<GroupNotice> upToRename{
        {GroupNotice::Operation::add, bob, {ann->userID()}, std::nullopt, 1},
        {GroupNotice::Operation::rename, bob, {}, QStringLiteral("team"), 2},
    };
    EXPECT_EQ(notices(), upToRename);
    test::runTask(ann->session->recordGroupNotices(group, 3u, std::nullopt));
    const QList<GroupNotice> expected{
        {GroupNotice::Operation::add, bob, {ann->userID()}, std::nullopt, 1},
        {GroupNotice::Operation::rename, bob, {}, QStringLiteral("team"), 2},
        {GroupNotice::Operation::remove, bob, {ann->userID()}, std::nullopt, 3},
    };
    EXPECT_EQ(notices(), expected);
    // Three calls have run, and the one without an epoch stored nothing. The count fits one signal
    // per call that added notices, not one per notice, as the first of those two added two.
    EXPECT_EQ(changed.count(), 2);
    test::runTask(ann->session->recordGroupNotices(group, 3u, std::nullopt));
    EXPECT_EQ(notices(), expected);

    // A record that does not decode fails the recording before anything is stored.
    append(Type::addMember, GroupOp::encodeMembers({ann->userID()}));
    // The valid add just before it has epoch 4 and would give a notice of its own, so an unchanged
    // list shows that nothing was stored part way.
    ann->store->saveGroupOp({group, 5, QByteArray("junk"), 0});
    EXPECT_THROW(test::runTask(ann->session->recordGroupNotices(group, 5u, std::nullopt)), ProtoError);
    EXPECT_EQ(notices(), expected);
}

} // namespace
} // namespace tessarin

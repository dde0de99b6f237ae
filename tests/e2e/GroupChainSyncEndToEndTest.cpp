// Group chains fetched from the reference server: operations are verified before they are kept.

#include "tests/e2e/ServerFixture.h"

#include "TessarinCore/Crypto/GroupChain.h"
#include "TessarinCore/Crypto/GroupOp.h"
#include "TessarinKit/Messaging/GroupService.h"

#include <gtest/gtest.h>

namespace tessarin {
namespace {

using test::SessionClient;
using Type = Proto::GroupOpType;
namespace E = SessionEvents;

// Builds a group's chain by hand on the test server, injects an operation signed with the wrong
// key, and checks what the members keep. Each operation is made on a state describing the head
// before it, signed, and posted with its epoch. Replaying through groupChainState and counting
// stored operations then shows whether the forged entry was dropped.
class GroupChainSyncEndToEndTest : public test::ServerFixture {
protected:
    static GroupOp signedOp(const GroupChain::State& state, const UserID& actor, const crypto::Ed25519PrivateKey& key,
                            Type type, const QByteArray& payload)
    {
        // The state fixes the operation's place in the chain, so it must describe the head being
        // followed. Actor and key are separate arguments, which lets a caller sign in somebody's
        // name with a key that is not theirs.
        GroupOp op = GroupOp::after(state, actor, type, payload, QDateTime::currentDateTimeUtc());
        op.sign(key);
        return op;
    }
};

TEST_F(GroupChainSyncEndToEndTest, AForgedOperationFromTheServerIsRefusedAndTheGroupKeepsWorking)
{
    auto ann = client(QStringLiteral("ann"));
    auto bob = client(QStringLiteral("bob"));
    auto dan = client(QStringLiteral("dan"));
    const ConversationID group = ConversationID::random();
    GroupChain::State start(group);
    const GroupOp created = signedOp(start, ann->userID(), ann->session->currentIdentity()->ikSig, Type::create,
                                     GroupOp::encodeMembers({bob->userID()}));
    test::runTask(ann->api->appendGroupOp(group, 0, created.serialized()));
    // A new group is named at epoch 1, so members learn of it from the first message's epoch.
    GroupChain::State named(group);
    // The state after the creation is written out instead of replayed: epoch 0 is the last one
    // taken and headHash is the link for the next operation, so the rename lands at epoch 1.
    named.epoch = 0u;
    named.headHash = created.hash();
    const GroupOp rename = signedOp(named, ann->userID(), ann->session->currentIdentity()->ikSig, Type::setName,
                                    GroupChain::hashName(QStringLiteral("team")));
    test::runTask(ann->api->appendGroupOp(group, 1, rename.serialized()));

    const GroupChain::ReplayResult annChain = test::runTask(ann->session->groups().groupChainState(group));
    ASSERT_TRUE(annChain.isIntact());
    EXPECT_TRUE(annChain.state.isMember(bob->userID()));
    EXPECT_EQ(ann->store->fetchConversation(group)->kind, ConversationKind::group);

    // A faulty server serves an operation in ann's name that ann never signed.
    GroupChain::State afterCreate = annChain.state;
    // Everything but the key is right: ann is the creator and the operation follows the real head.
    // A refusal therefore points to the signature.
    const GroupOp forged = signedOp(afterCreate, ann->userID(), crypto::Ed25519PrivateKey::generate(),
                                    Type::addMember, GroupOp::encodeMembers({dan->userID()}));
    server.control()->injectGroupOp(group.hex(), forged.serialized());

    // Bob learns the group from ann's message; the forged operation is not kept.
    const MessageID first = test::runTask(ann->session->sendToGroup(MessagePayload::text(QStringLiteral("hello")),
                                                                    group, Proto::MessageClass::persistent, true));
    EXPECT_EQ(bob->waitFor<E::MessageReceived>().record.msgID, first);
    const GroupChain::ReplayResult bobChain = test::runTask(bob->session->groups().groupChainState(group));
    EXPECT_TRUE(bobChain.isIntact());
    // Epochs count from 0, so epoch 1 goes with two stored operations, the creation and the
    // rename. Had the forged one been kept, this would be epoch 2 with three records.
    EXPECT_EQ(bobChain.state.epoch, 1u);
    EXPECT_FALSE(bobChain.state.isMember(dan->userID()));
    EXPECT_EQ(bob->store->fetchGroupOps(group).size(), 2u);

    // The group still works both ways.
    const MessageID reply = test::runTask(bob->session->sendToGroup(MessagePayload::text(QStringLiteral("still here")),
                                                                    group, Proto::MessageClass::persistent, true));
    EXPECT_EQ(ann->waitFor<E::MessageReceived>().record.msgID, reply);
    const GroupService::GroupView view = test::runTask(bob->session->groups().groupView(group));
    EXPECT_TRUE(view.isHealthy);
}

} // namespace
} // namespace tessarin

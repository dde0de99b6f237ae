/*
 * Tests how the server guards a group's chain of signed operations. The fixture mirrors the chain
 * locally: next builds an operation on the current state, append posts it, and accept does both
 * and then replays the mirror so that the following operation gets the right epoch and link. Tests
 * use accept for the valid history and append for operations that may be refused, because append
 * leaves the mirror alone. Epochs count from 0, which is the create operation.
 */
#include "tests/testserver/ServerFixture.h"

#include "TessarinCore/Crypto/GroupChain.h"
#include "TessarinCore/Crypto/GroupOp.h"

#include <QDateTime>
#include <QJsonArray>

namespace tessarin::testserver::test {
namespace {

class GroupServiceTest : public ServerFixture {
protected:
    void SetUp() override
    {
        ServerFixture::SetUp();
        alice = signedUp(QStringLiteral("alice"));
        bob = signedUp(QStringLiteral("bob"));
        carol = signedUp(QStringLiteral("carol"));
    }
    // The next operation of `actor` on the chain so far, signed with `key` (the actor's own
    // identity unless a test says otherwise).
    GroupOp next(const TestAccount& actor, Proto::GroupOpType type, const QByteArray& payload,
                 const crypto::Ed25519PrivateKey* key = nullptr)
    {
        // Reads the local state without moving it on, so two calls in a row give two operations
        // for the same epoch. Anything changed on the result afterwards needs a new sign call.
        GroupOp op = GroupOp::after(state, UserID::fromHex(actor.userId), type, payload, QDateTime::currentDateTimeUtc());
        op.sign(key ? *key : actor.identity);
        return op;
    }
    // The body carries an epoch beside the serialized operation. It normally repeats op.epoch, and
    // passing another value makes the two disagree. The poster's token is independent of the
    // operation's actor, which lets a test post in someone else's name.
    HttpResult append(const TestAccount& poster, const GroupOp& op, std::optional<qint64> epoch = std::nullopt)
    {
        return call(QStringLiteral("POST"), QStringLiteral("/v1/groups/%1/ops").arg(group.hex()),
                    {{QStringLiteral("epoch"), epoch.value_or(op.epoch)},
                     {QStringLiteral("op"), QString::fromLatin1(op.serialized().toBase64())}},
                    poster.devices[0].token);
    }
    // Appends and moves the local chain on, as a client does after an accepted post.
    void accept(const TestAccount& actor, Proto::GroupOpType type, const QByteArray& payload)
    {
        const GroupOp op = next(actor, type, payload);
        // A failed ASSERT returns from accept only, not from the calling test. The local chain
        // then stays at its last accepted operation.
        ASSERT_EQ(append(actor, op).status, 204);
        chain.append(op);
        // Replays the whole chain from its start after each accepted operation. The callback
        // supplies the public key for a user id, and a user outside the three accounts has none.
        state = GroupChain::replay(group, chain, [&](const UserID& user) -> std::optional<crypto::Ed25519PublicKey> {
                    for (const TestAccount* account : {&alice, &bob, &carol}) {
                        if (account->userId == user.hex())
                            return account->identity.publicKey();
                    }
                    return std::nullopt;
                }).state;
    }
    QJsonObject info() { return call(QStringLiteral("GET"), QStringLiteral("/v1/groups/") + group.hex(), {}, alice.device().token).json(); }
    QByteArray members(const QList<const TestAccount*>& accounts)
    {
        QList<UserID> ids;
        for (const TestAccount* account : accounts)
            ids.append(UserID::fromHex(account->userId));
        return GroupOp::encodeMembers(ids);
    }

    TestAccount alice, bob, carol;
    ConversationID group = ConversationID::random();
    GroupChain::State state{group};
    QList<GroupOp> chain;
};

TEST_F(GroupServiceTest, AcceptsOnlyTheNextEpoch)
{
    // The create payload lists bob only, yet the group counts 2 members below: the creator belongs
    // to it without being listed.
    accept(alice, Proto::GroupOpType::create, members({&bob}));
    accept(alice, Proto::GroupOpType::setName, GroupChain::hashName(QStringLiteral("team")));

    // Create took epoch 0 and the first name epoch 1, so this operation has epoch 2, the only one
    // the server may take next.
    const GroupOp rename = next(alice, Proto::GroupOpType::setName, GroupChain::hashName(QStringLiteral("again")));
    GroupOp ahead = rename;
    ahead.epoch = 5;
    // Signed again after the epoch changed, so that the refusal is about the epoch and not about a
    // stale signature. The same holds for the copy set to epoch 1.
    ahead.sign(alice.identity);
    GroupOp behind = rename;
    behind.epoch = 1;
    behind.sign(alice.identity);
    struct Case {
        const char* name;
        GroupOp op;
        int status;
        const char* code;
    };
    for (const Case& c : {Case{"ahead of the chain", ahead, 409, "epoch_gap"}, Case{"epoch already taken", behind, 409, "epoch_taken"}}) {
        const HttpResult result = append(alice, c.op);
        EXPECT_EQ(result.status, c.status) << c.name;
        EXPECT_EQ(result.errorCode(), QString::fromLatin1(c.code)) << c.name;
    }
    // The epoch is still 1, so neither refused operation was stored.
    EXPECT_EQ(info().value(QStringLiteral("epoch")).toInteger(), 1);
    EXPECT_EQ(info().value(QStringLiteral("memberCount")).toInt(), 2);

    // Posted with append, so the server moves to epoch 2 while the local chain stays at 1. The
    // rest of the test only reads or repeats this operation and needs no new state.
    ASSERT_EQ(append(alice, rename).status, 204);
    EXPECT_EQ(append(alice, rename).errorCode(), QStringLiteral("epoch_taken")) << "the same op twice";

    const QJsonObject ops = call(QStringLiteral("GET"), QStringLiteral("/v1/groups/%1/ops?since=1").arg(group.hex()), {}, bob.device().token).json();
    EXPECT_EQ(ops.value(QStringLiteral("epoch")).toInteger(), 2);
    const QJsonArray list = ops.value(QStringLiteral("ops")).toArray();
    // The since bound is inclusive: since=1 returns epochs 1 and 2. Bob reads them, and the last
    // one must match the posted bytes exactly.
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[1].toObject().value(QStringLiteral("epoch")).toInteger(), 2);
    EXPECT_EQ(QByteArray::fromBase64(list[1].toObject().value(QStringLiteral("op")).toString().toLatin1()), rename.serialized());
}

TEST_F(GroupServiceTest, RefusesOperationsThatBreakTheChain)
{
    accept(alice, Proto::GroupOpType::create, members({&bob}));
    const auto otherKey = crypto::Ed25519PrivateKey::generate();
    GroupOp badLink = next(alice, Proto::GroupOpType::setName, "0123456789abcdef0123456789abcdef");
    // Only the link to the previous operation is wrong. Signing again afterwards keeps the
    // signature in step with the altered content.
    badLink.prevHash = QByteArray(32, '\x09');
    badLink.sign(alice.identity);

    struct Case {
        const char* name;
        const TestAccount* poster;
        GroupOp op;
        std::optional<qint64> epoch;
        int status;
        const char* code;
    };
    // Each operation is built on the state after create, so each has epoch 1, and each case breaks
    // one rule. Empty braces for the epoch mean the operation's own. The last case sends 2 in the
    // body against 1 in the operation, which is a malformed request (400) and not a chain refusal
    // (403).
    const std::vector<Case> cases = {
        {"signed with another key", &alice, next(alice, Proto::GroupOpType::addMember, members({&carol}), &otherKey), {}, 403, "chain_rejected"},
        {"actor is not a member", &carol, next(carol, Proto::GroupOpType::addMember, members({&carol})), {}, 403, "chain_rejected"},
        {"hash link broken", &alice, badLink, {}, 403, "chain_rejected"},
        {"posted in another user's name", &bob, next(alice, Proto::GroupOpType::addMember, members({&carol})), {}, 403, "not_actor"},
        {"body epoch differs from the op's", &alice, next(alice, Proto::GroupOpType::addMember, members({&carol})), 2, 400, "bad_request"},
    };
    for (const Case& c : cases) {
        const HttpResult result = append(*c.poster, c.op, c.epoch);
        EXPECT_EQ(result.status, c.status) << c.name;
        EXPECT_EQ(result.errorCode(), QString::fromLatin1(c.code)) << c.name;
    }
    EXPECT_EQ(info().value(QStringLiteral("epoch")).toInteger(), 0) << "a refused op was stored";
    // The same kind of change is accepted once it is properly signed and posted, which shows that
    // the refusals left the chain usable. Carol brings the count from 2 to 3.
    accept(alice, Proto::GroupOpType::addMember, members({&carol}));
    EXPECT_EQ(info().value(QStringLiteral("memberCount")).toInt(), 3);
}

TEST_F(GroupServiceTest, TakesMemberListsFromMembersOnly)
{
    accept(alice, Proto::GroupOpType::create, members({&bob}));
    const auto post = [&](const TestAccount& poster, qint64 epoch) {
        return call(QStringLiteral("POST"), QStringLiteral("/v1/groups/%1/members").arg(group.hex()),
                    {{QStringLiteral("epoch"), epoch}, {QStringLiteral("userIds"), QJsonArray{alice.userId, bob.userId}}},
                    poster.devices[0].token)
            .status;
    };
    // Any member may post the list, not only the creator. Carol is outside the group and gets 403,
    // while alice names epoch 1 when the chain has only epoch 0.
    EXPECT_EQ(post(bob, 0), 204);
    EXPECT_EQ(post(carol, 0), 403);
    EXPECT_EQ(post(alice, 1), 409) << "a list for an epoch the chain does not have";
}

} // namespace
} // namespace tessarin::testserver::test

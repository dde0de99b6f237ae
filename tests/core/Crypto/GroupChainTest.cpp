/*
 * Builds chains of signed group operations, replays them and checks the resulting membership state
 * or the first break. Chain::add links each operation to the hash of the one before, signs it and
 * stores it; replay then takes the list together with a lookup that supplies public keys. Tests
 * damage stored operations after add, and sign them again when the break should lie somewhere
 * other than in the signature. Users and keys are random for each Chain, so expected messages that
 * name a user are built from the same Chain that was replayed.
 */
#include "TessarinCore/Crypto/GroupChain.h"
#include "tests/core/Crypto/CryptoTestSupport.h"

#include <stdexcept>

using namespace tessarin;
using Type = Proto::GroupOpType;

namespace {

// Builds chains operation by operation, each linked to and signed after the previous one.
struct Chain {
    ConversationID conv = ConversationID::random();
    // The first four users can be looked up; stranger has a key to sign with, but lookup() does
    // not know it.
    UserID creator = UserID::random(), admin = UserID::random(), member = UserID::random(),
           other = UserID::random(), stranger = UserID::random();
    // Private keys of all five users, so that add can sign for any of them, stranger included.
    QHash<UserID, crypto::Ed25519PrivateKey> keys;
    QList<GroupOp> ops;

    Chain()
    {
        for (const UserID& user : {creator, admin, member, other, stranger})
            keys.insert(user, crypto::Ed25519PrivateKey::generate());
    }

    // The user must be one of the five created above, because the iterator is dereferenced without
    // comparing it to the end.
    const crypto::Ed25519PrivateKey& key(const UserID& user) const { return *keys.constFind(user); }

    // Returns the stored operation, not a copy, so a caller can alter it in place. Use the
    // reference before the next add, since appending to the list may move its elements.
    GroupOp& add(Type type, const UserID& actor, const QByteArray& payload = {})
    {
        GroupOp op;
        op.convID = conv;
        // The epoch is the position in the list: the first operation gets 0, the third gets 2.
        op.epoch = std::uint32_t(ops.size());
        // The first operation has no predecessor and carries 32 zero bytes instead of a hash.
        op.prevHash = ops.isEmpty() ? QByteArray(32, '\0') : ops.last().hash();
        op.actorUserID = actor;
        op.at = 1700000000000 + ops.size();
        op.opType = type;
        op.payload = payload;
        // Signing comes after the fields are filled in, because a later change to signed content
        // makes the signature invalid.
        op.sign(key(actor));
        ops.append(op);
        return ops.last();
    }

    // A group of creator, admin and member.
    Chain& standard()
    {
        // Takes epochs 0 and 1, so the next add gets epoch 2; that is why most broken cases below
        // expect 2. Afterwards creator and admin have admin rights and member has none.
        add(Type::create, creator, GroupOp::encodeMembers({admin, member}));
        add(Type::setAdmin, creator, GroupOp::encodeMembers({admin}));
        return *this;
    }

    GroupChain::SigningKeyLookup lookup() const
    {
        // The closure holds a pointer to this Chain and must not outlive it.
        return [this](const UserID& user) -> std::optional<crypto::Ed25519PublicKey> {
            // Hiding stranger allows an operation with a real signature whose actor is
            // nevertheless unknown to the replay.
            if (user == stranger || !keys.contains(user))
                return std::nullopt;
            return key(user).publicKey();
        };
    }

    GroupChain::ReplayResult replay() const { return GroupChain::replay(conv, ops, lookup()); }
};

QByteArray members(std::initializer_list<UserID> users) { return GroupOp::encodeMembers(users); }

} // namespace

TEST(GroupChainTest, EmptyAndSingleCreateChains)
{
    Chain chain;
    // No operations at all count as an intact chain, and the state equals a newly constructed one.
    auto empty = chain.replay();
    EXPECT_TRUE(empty.isIntact());
    EXPECT_EQ(empty.state, GroupChain::State(chain.conv));
    EXPECT_EQ(empty.state.nextEpoch(), 0u);

    chain.add(Type::create, chain.creator);
    auto created = chain.replay();
    ASSERT_TRUE(created.isIntact());
    EXPECT_EQ(created.state.members, QSet<UserID>{chain.creator});
    EXPECT_EQ(created.state.admins, QSet<UserID>{chain.creator});
    // The default of 99 matters: without it a missing entry would also read as 0 and look like the
    // expected epoch.
    EXPECT_EQ(created.state.joinedEpoch.value(chain.creator, 99), 0u);
    EXPECT_EQ(created.state.epoch, 0u);
    EXPECT_EQ(created.state.creator, chain.creator);
    EXPECT_EQ(created.state.headHash, chain.ops[0].hash());
    EXPECT_FALSE(created.state.lacksAdmin());

    Chain listsSelf;
    // The creator becomes a member in either case, so listing it again leaves two members and no
    // error.
    listsSelf.add(Type::create, listsSelf.creator, members({listsSelf.creator, listsSelf.member}));
    EXPECT_EQ(listsSelf.replay().state.members, (QSet<UserID>{listsSelf.creator, listsSelf.member}));
}

TEST(GroupChainTest, OrderOfInputDoesNotMatterAndNextOperationsLinkOn)
{
    Chain chain;
    chain.standard();
    chain.add(Type::addMember, chain.member, members({chain.other}));
    chain.add(Type::setName, chain.member, GroupChain::hashName(QStringLiteral("周末")));
    // Replay has to put the operations in epoch order itself, since this list starts with epoch 3
    // and ends with 0.
    QList<GroupOp> reversed(chain.ops.rbegin(), chain.ops.rend());
    const auto forward = chain.replay();
    ASSERT_TRUE(forward.isIntact()) << forward.reason->toStdString();
    EXPECT_EQ(GroupChain::replay(chain.conv, reversed, chain.lookup()).state, forward.state);
    // standard() uses epochs 0 and 1, so the addition of other is epoch 2.
    EXPECT_EQ(forward.state.joinedEpoch.value(chain.other), 2u);
    EXPECT_EQ(forward.state.nameHash, GroupChain::hashName(QStringLiteral("周末")));

    // An operation built after the replayed state and signed is applied on the next replay.
    GroupOp next = GroupOp::after(forward.state, chain.admin, Type::removeMember, members({chain.other}),
                                  QDateTime::fromMSecsSinceEpoch(1700000009999, Qt::UTC));
    // Epochs 0 to 3 are taken by the four operations replayed above.
    EXPECT_EQ(next.epoch, 4u);
    EXPECT_EQ(next.prevHash, forward.state.headHash);
    EXPECT_EQ(next.at, 1700000009999);
    // GroupOp::after fills in epoch and link from the state but needs this separate signing step
    // before the operation can be replayed.
    next.sign(chain.key(chain.admin));
    chain.ops.append(next);
    const auto after = chain.replay();
    ASSERT_TRUE(after.isIntact());
    EXPECT_FALSE(after.state.isMember(chain.other));
    EXPECT_FALSE(after.state.joinedEpoch.contains(chain.other));

    // From an empty state the result must agree with what Chain::add writes for a first operation:
    // epoch 0 and a zero hash.
    const GroupOp first = GroupOp::after(GroupChain::State(chain.conv), chain.creator, Type::create, {}, QDateTime());
    EXPECT_EQ(first.epoch, 0u);
    EXPECT_EQ(first.prevHash, QByteArray(32, '\0'));
}

TEST(GroupChainTest, ReplayReportsTheFirstBrokenOperationWithItsReason)
{
    struct Case {
        const char* name;
        std::function<void(Chain&)> build;
        // This is the epoch of the failing operation, not its list index. With the create removed,
        // the remaining operation sits at index 0 but is reported as 1.
        std::uint32_t brokenAt;
        // A function rather than a string, because some messages contain the random ID of a user
        // in the chain.
        std::function<QString(const Chain&)> reason;
    };
    auto sh = [](const UserID& user) { return user.shortHex(); };
    const Case cases[] = {
        {"duplicate epoch",
         [](Chain& c) {
             c.standard();
             // The epochs are now 0, 1, 1, so the replay expects 2 and meets 1 again.
             c.ops.append(c.ops[1]);
         },
         1, [](const Chain&) { return QStringLiteral("版本号不连续：期望 2，实为 1"); }},
        {"first operation at epoch 1",
         [](Chain& c) {
             c.standard();
             c.ops.removeFirst();
         },
         1, [](const Chain&) { return QStringLiteral("版本号不连续：期望 0，实为 1"); }},
        {"first operation not create",
         [](Chain& c) { c.add(Type::addMember, c.creator, members({c.member})); },
         0, [](const Chain&) { return QStringLiteral("第一条操作不是「创建群」"); }},
        {"create with a previous hash",
         [](Chain& c) {
             auto& op = c.add(Type::create, c.creator);
             op.prevHash[0] = 1;
             // Signed again so that the wrong link is the only thing the replay can object to.
             op.sign(c.key(c.creator));
         },
         0, [](const Chain&) { return QStringLiteral("第 0 条操作接不上前一条——链被改动过"); }},
        {"changed earlier operation",
         [](Chain& c) {
             c.standard();
             c.add(Type::setName, c.member, QByteArray(32, 1));
             // The changed operation is signed again and passes on its own. Its hash is different
             // now, so the break shows one step later, where operation 2 still holds the old hash.
             c.ops[1].at += 1;
             c.ops[1].sign(c.key(c.creator));
         },
         2, [](const Chain&) { return QStringLiteral("第 2 条操作接不上前一条——链被改动过"); }},
        {"unknown actor, before its signature is looked at",
         [](Chain& c) {
             c.standard();
             c.add(Type::addMember, c.stranger, members({c.other})).sig.clear();
         },
         2, [sh](const Chain& c) { return QStringLiteral("不认识操作者 %1，无法验签").arg(sh(c.stranger)); }},
        {"bad signature",
         [](Chain& c) {
             c.standard();
             // Flips a single bit and keeps the length of the signature.
             c.add(Type::addMember, c.member, members({c.other})).sig[5] ^= 1;
         },
         2, [](const Chain&) { return QStringLiteral("第 2 条操作签名无效"); }},
        {"signed by another user's key",
         [](Chain& c) {
             c.standard();
             // The actor is still member, so the signature is checked with member's public key and
             // does not fit.
             c.add(Type::addMember, c.member, members({c.other})).sign(c.key(c.admin));
         },
         2, [](const Chain&) { return QStringLiteral("第 2 条操作签名无效"); }},
        {"other group",
         [](Chain& c) {
             c.standard();
             auto& op = c.add(Type::addMember, c.member, members({c.other}));
             op.convID = ConversationID::random();
             // Without a new signature the changed group could be reported as a bad signature
             // instead.
             op.sign(c.key(c.member));
         },
         2, [](const Chain&) { return QStringLiteral("第 2 条属于别的群"); }},
        {"version 2",
         [](Chain& c) {
             c.standard();
             auto& op = c.add(Type::addMember, c.member, members({c.other}));
             op.opVersion = 2;
             op.sign(c.key(c.member));
         },
         2, [](const Chain&) { return QStringLiteral("不支持的操作版本 2"); }},
        {"outsider acts",
         [](Chain& c) {
             c.standard();
             // Unlike stranger, other has a known key and a valid signature; it fails because it
             // was never added to the group.
             c.add(Type::setName, c.other, QByteArray(32, 1));
         },
         2, [sh](const Chain& c) { return QStringLiteral("第 2 条操作的发起者 %1 当时不在群里").arg(sh(c.other)); }},
        {"second create",
         [](Chain& c) {
             c.standard();
             c.add(Type::create, c.creator);
         },
         2, [sh](const Chain& c) { return QStringLiteral("第 2 条：%1 无权执行 create").arg(sh(c.creator)); }},
        {"member sets the avatar",
         [](Chain& c) {
             c.standard();
             // The same member may set the name, as the order test shows, but the avatar needs
             // more rights.
             c.add(Type::setAvatar, c.member, QByteArray(32, 2));
         },
         2, [sh](const Chain& c) { return QStringLiteral("第 2 条：%1 无权执行 setAvatar").arg(sh(c.member)); }},
        {"member removes a member",
         [](Chain& c) {
             c.standard();
             c.add(Type::removeMember, c.member, members({c.admin}));
         },
         2, [sh](const Chain& c) { return QStringLiteral("第 2 条：%1 无权执行 removeMember").arg(sh(c.member)); }},
        {"member sets an admin",
         [](Chain& c) {
             c.standard();
             c.add(Type::setAdmin, c.member, members({c.member}));
         },
         2, [sh](const Chain& c) { return QStringLiteral("第 2 条：%1 无权执行 setAdmin").arg(sh(c.member)); }},
        {"member unsets an admin",
         [](Chain& c) {
             c.standard();
             c.add(Type::unsetAdmin, c.member, members({c.admin}));
         },
         2, [sh](const Chain& c) { return QStringLiteral("第 2 条：%1 无权执行 unsetAdmin").arg(sh(c.member)); }},
        {"admin removes the creator",
         [](Chain& c) {
             c.standard();
             // An admin may remove other users; it is the creator as target that makes this one
             // fail.
             c.add(Type::removeMember, c.admin, members({c.creator}));
         },
         2, [sh](const Chain& c) { return QStringLiteral("第 2 条：%1 无权执行 removeMember").arg(sh(c.admin)); }},
        {"admin takes the creator's rights",
         [](Chain& c) {
             c.standard();
             c.add(Type::unsetAdmin, c.admin, members({c.creator}));
         },
         2, [sh](const Chain& c) { return QStringLiteral("第 2 条：%1 无权执行 unsetAdmin").arg(sh(c.admin)); }},
        {"member acts after leaving",
         [](Chain& c) {
             c.standard();
             c.add(Type::leave, c.member);
             // The leave at epoch 2 is accepted, so the break comes at epoch 3.
             c.add(Type::setName, c.member, QByteArray(32, 3));
         },
         3, [sh](const Chain& c) { return QStringLiteral("第 3 条操作的发起者 %1 当时不在群里").arg(sh(c.member)); }},
        {"short name hash",
         [](Chain& c) {
             c.standard();
             // A member may set the name, so the rights check passes and the 31-byte payload is
             // what fails.
             c.add(Type::setName, c.member, QByteArray(31, 1));
         },
         2, [](const Chain&) { return QStringLiteral("第 2 条载荷异常：应为 32 字节哈希，实为 31"); }},
        {"member list of 20 bytes",
         [](Chain& c) {
             c.standard();
             // Member lists are made of 16-byte IDs; 20 bytes are one ID and 4 bytes left over.
             c.add(Type::addMember, c.member, QByteArray(20, 1));
         },
         2, [](const Chain&) { return QStringLiteral("第 2 条载荷异常：长度 20 不是 16 的整数倍"); }},
        {"empty removal",
         [](Chain& c) {
             c.standard();
             // Zero bytes are a multiple of 16, so an empty list needs a check of its own. For
             // create an empty list is allowed.
             c.add(Type::removeMember, c.admin);
         },
         2, [](const Chain&) { return QStringLiteral("第 2 条载荷异常：成员列表为空"); }},
    };
    for (const auto& c : cases) {
        // A fresh Chain for each row keeps the damage of one case out of the next.
        Chain chain;
        c.build(chain);
        const auto result = chain.replay();
        ASSERT_FALSE(result.isIntact()) << c.name;
        EXPECT_EQ(result.brokenAt, c.brokenAt) << c.name;
        // The expected text is made from the chain that was just replayed, or the user IDs would
        // not match.
        EXPECT_EQ(result.reason, c.reason(chain)) << c.name;
    }
}

TEST(GroupChainTest, FailingOperationLeavesNoPartialEffect)
{
    Chain chain;
    chain.standard();
    // Lists a member before the creator: the whole removal is refused, the member stays.
    chain.add(Type::removeMember, chain.admin, members({chain.member, chain.creator}));
    const auto result = chain.replay();
    ASSERT_EQ(result.brokenAt, 2u);
    EXPECT_TRUE(result.state.isMember(chain.member));
    // After a break the result holds the state of the last accepted operation, here epoch 1 with
    // its hash as head.
    EXPECT_EQ(result.state.epoch, 1u);
    EXPECT_EQ(result.state.headHash, chain.ops[1].hash());
    Chain unset;
    unset.standard();
    // The same for rights: admin could give up its own, but the creator in the same list makes the
    // whole operation fail.
    unset.add(Type::unsetAdmin, unset.admin, members({unset.admin, unset.creator}));
    EXPECT_TRUE(unset.replay().state.isAdmin(unset.admin));
}

TEST(GroupChainTest, MembershipEffects)
{
    Chain chain;
    // The calls below take epochs 2 to 6: two without effect on other, member leaves at 4, is
    // added again at 5, and the creator leaves at 6.
    chain.standard();
    chain.add(Type::setAdmin, chain.admin, members({chain.other}));      // not a member: ignored
    chain.add(Type::removeMember, chain.admin, members({chain.other}));  // not a member: nothing to do
    chain.add(Type::leave, chain.member);
    chain.add(Type::addMember, chain.admin, members({chain.member, chain.admin}));
    chain.add(Type::leave, chain.creator);
    const auto result = chain.replay();
    ASSERT_TRUE(result.isIntact()) << result.reason->toStdString();
    EXPECT_EQ(result.state.members, (QSet<UserID>{chain.admin, chain.member}));
    EXPECT_EQ(result.state.admins, QSet<UserID>{chain.admin});
    // Coming back sets a new join epoch, so member has 5 and not the 0 from the create.
    EXPECT_EQ(result.state.joinedEpoch.value(chain.member), 5u);
    // The addition at epoch 5 also lists admin, who is already in the group and keeps the old join
    // epoch.
    EXPECT_EQ(result.state.joinedEpoch.value(chain.admin), 0u);
    // The creator field survives the leave, although the user is gone from members and admins.
    EXPECT_EQ(result.state.creator, chain.creator);

    // The creator has left, so once the last admin gives up its rights nobody in the group has
    // any.
    chain.add(Type::unsetAdmin, chain.admin, members({chain.admin}));
    EXPECT_TRUE(chain.replay().state.lacksAdmin());
}

TEST(GroupChainTest, LookupErrorsAreRecordedAndEpochBytesRoundTrip)
{
    Chain chain;
    chain.standard();
    // An exception from the lookup does not leave the replay: its text becomes the reason, and the
    // chain counts as broken at the operation being checked, here the first.
    const auto result = GroupChain::replay(chain.conv, chain.ops, [](const UserID&) -> std::optional<crypto::Ed25519PublicKey> {
        throw std::runtime_error("key directory unavailable");
    });
    EXPECT_EQ(result.brokenAt, 0u);
    EXPECT_EQ(result.reason, QStringLiteral("key directory unavailable"));

    // 256 shows the byte order: with the highest byte first it is 00 00 01 00, in reverse order it
    // would be 00 01 00 00.
    EXPECT_EQ(GroupChain::epochBytes(256).toHex(), "00000100");
    EXPECT_EQ(GroupChain::epoch(QByteArray::fromHex("00000100")), 256u);
    // Anything but four bytes gives no value; one byte too few and one too many are tried.
    EXPECT_FALSE(GroupChain::epoch(QByteArray(3, 0)));
    EXPECT_FALSE(GroupChain::epoch(QByteArray(5, 0)));
}

// Direct conversation ids, roster hashes and the group operation format.
#include "Platform/Crypto/Sha256.h"
#include "TessarinCore/Crypto/Conversation.h"
#include "TessarinCore/Crypto/GroupOp.h"
#include "TessarinCore/Crypto/GroupRoster.h"
#include "TessarinCore/Crypto/MessageCrypto.h"
#include "tests/core/Crypto/CryptoTestSupport.h"
#include "tests/vectors/CryptoVectors.h"

using namespace tessarin;
using test::hex;
using test::thrown;

namespace {
const UserID userA = UserID::fromBytes(hex(vectors::userA));
const UserID userB = UserID::fromBytes(hex(vectors::userB));
const DeviceID device1 = DeviceID::fromBytes(hex(vectors::device));
const DeviceID device2 = DeviceID::fromBytes(hex(vectors::device2));
} // namespace

TEST(ConversationTest, DirectIdIsSymmetricAndOrdersIdsAsUnsignedBytes)
{
    // Both argument orders must give the same id, so directID has to bring the two ids into one
    // order before hashing.
    EXPECT_EQ(Conversation::directID(userA, userB).hex(), vectors::directConversation);
    EXPECT_EQ(Conversation::directID(userB, userA).hex(), vectors::directConversation);
    // The expected id is rebuilt by hand: SHA-256 over the conversation label and the two ids, cut
    // to its first 16 bytes. Passing one user twice still hashes that id twice.
    const QByteArray self = crypto::Sha256::hash(MessageCrypto::label(Proto::DS::conversation).toByteArray()
                                                 + userA.toByteArray() + userA.toByteArray());
    EXPECT_EQ(Conversation::directID(userA, userA).toByteArray(), self.left(16));
    EXPECT_NE(Conversation::directID(userA, userB), Conversation::directID(userA, UserID::random()));
}

TEST(GroupRosterTest, HashIgnoresInputOrderButNotEpochOrMembers)
{
    const QList<RosterMember> members{{userB, device1}, {userA, device2}, {userA, device1}};
    EXPECT_EQ(GroupRoster::hash(3, members).toHex(), vectors::rosterHash);
    EXPECT_EQ(GroupRoster::hash(3, {members[2], members[0], members[1]}).toHex(), vectors::rosterHash);
    EXPECT_NE(GroupRoster::hash(4, members).toHex(), vectors::rosterHash);
    // A repeated member changes the hash, so the list is not reduced to distinct entries first.
    EXPECT_NE(GroupRoster::hash(3, members + QList<RosterMember>{members[0]}).toHex(), vectors::rosterHash);
    QByteArray labelAndEpoch = MessageCrypto::label(Proto::DS::roster).toByteArray();
    // The epoch is hashed as four big-endian bytes, so 3 becomes 00000003. With no members nothing
    // follows it, not even a count.
    labelAndEpoch.append(QByteArray::fromHex("00000003"));
    EXPECT_EQ(GroupRoster::hash(3, {}), crypto::Sha256::hash(labelAndEpoch));
}

TEST(GroupOpTest, WireFormHashAndDecodingRoundTrip)
{
    const QByteArray wire = hex(vectors::groupOpWire);
    const GroupOp op = GroupOp::decode(wire);
    EXPECT_EQ(op.epoch, 1u);
    EXPECT_EQ(op.actorUserID, userA);
    EXPECT_EQ(op.opType, Proto::GroupOpType::addMember);
    EXPECT_EQ(op.at, 1700000000456);
    EXPECT_EQ(op.payload, GroupOp::encodeMembers({userA, userB}));
    EXPECT_EQ(op.serialized(), wire);
    EXPECT_EQ(op.hash().toHex(), vectors::groupOpHash);

    const auto key = crypto::Ed25519PrivateKey::generate();
    GroupOp signed_ = op;
    signed_.sign(key);
    EXPECT_TRUE(signed_.verify(key.publicKey()));
    // Every change hits one field that both the signature and the hash must cover. The appended 16
    // bytes are the length of one more user id. Clearing prevHash[0] counts as a change only while
    // the vector's first byte is not zero.
    const std::function<void(GroupOp&)> changes[] = {
        [](GroupOp& o) { o.epoch += 1; },
        [](GroupOp& o) { o.payload.append(QByteArray(16, 1)); },
        [](GroupOp& o) { o.opType = Proto::GroupOpType::removeMember; },
        [](GroupOp& o) { o.at -= 1; },
        [](GroupOp& o) { o.prevHash[0] = 0; },
    };
    for (const auto& change : changes) {
        GroupOp changed = signed_;
        change(changed);
        EXPECT_FALSE(changed.verify(key.publicKey()));
        EXPECT_NE(changed.hash(), signed_.hash());
    }
    GroupOp oversized = signed_;
    // 65536 is one more than a two-byte length can express. The answer expected here is false, not
    // an exception.
    oversized.payload = QByteArray(65536, 0);
    EXPECT_FALSE(oversized.verify(key.publicKey()));
}

TEST(GroupOpTest, DecodeRejectsShortMismatchedAndUnknownOperations)
{
    const QByteArray wire = hex(vectors::groupOpWire);
    GroupOp empty = GroupOp::decode(wire);
    // Without a payload the wire form is at its shortest. It must still be longer than 143 bytes,
    // or left(143) below would return it whole and nothing would be rejected.
    empty.payload.clear();
    const QByteArray emptyWire = empty.serialized();
    QByteArray type0 = emptyWire, type9 = emptyWire;
    // Byte 77 holds the operation type, so patching it leaves the lengths valid and only the type
    // check can fail.
    type0[77] = 0;
    type9[77] = 9;
    struct Case {
        QByteArray bytes;
        ProtoError error;
    };
    // In extLenMismatch the declared length comes first and the bytes present second. Two members
    // make 2 x 16 = 32 payload bytes, and cutting the last one leaves 31.
    const Case cases[] = {
        {emptyWire.left(143), ProtoError::truncated()},
        {emptyWire + 'x', ProtoError::extLenMismatch(0, 1)},
        {wire.left(wire.size() - 1), ProtoError::extLenMismatch(32, 31)},
        {type0, ProtoError::malformed(QStringLiteral("未知的群操作类型 0"))},
        {type9, ProtoError::malformed(QStringLiteral("未知的群操作类型 9"))},
    };
    for (const auto& c : cases)
        EXPECT_EQ(thrown<ProtoError>([&] { GroupOp::decode(c.bytes); }), c.error);
}

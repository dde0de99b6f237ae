/*
 * Feeds short histories of group operations to GroupNoticeBuilder::build() and compares the
 * notices it returns for one user. The helpers op() and notice() derive the time from the epoch in
 * the same way, so an operation and its expected notice agree on it. The builder walks the
 * operations in order and tracks whether the own user is a member, which decides what is shown.
 */
#include "TessarinKit/Session/GroupNoticeBuilder.h"

#include "TessarinCore/Crypto/GroupChain.h"

#include <gtest/gtest.h>

namespace tessarin {
namespace {

using Type = Proto::GroupOpType;
using Operation = GroupNotice::Operation;

// The IDs are fixed and differ in every byte, so a notice with the wrong actor or target fails the
// comparison.
const UserID me = UserID::fromBytes(QByteArray(16, '\x01'));
const UserID ann = UserID::fromBytes(QByteArray(16, '\x02'));
const UserID bob = UserID::fromBytes(QByteArray(16, '\x03'));

// The time is 1000 plus the epoch, so an operation at epoch 2 has time 1002, which notice()
// repeats.
GroupOp op(std::uint32_t epoch, Type type, const UserID& actor, const QByteArray& payload = {})
{
    GroupOp result;
    result.epoch = epoch;
    result.opType = type;
    result.actorUserID = actor;
    result.payload = payload;
    result.at = 1000 + epoch;
    return result;
}

QByteArray users(const QList<UserID>& list)
{
    return GroupOp::encodeMembers(list);
}

// Targets keep the order of the operation's member list, since the expected notices are compared
// as whole values.
GroupNoticeBuilder::TimedNotice notice(Operation operation, const UserID& actor, std::uint32_t epoch,
                                       QList<UserID> targets = {}, std::optional<QString> name = std::nullopt)
{
    return {GroupNotice{operation, actor, std::move(targets), std::move(name), epoch}, 1000 + epoch};
}

TEST(GroupNoticeBuilderTest, NoticesFollowTheOwnMembership)
{
    const QString team = QStringLiteral("team");
    // A rename operation carries the hash of the name and not its text. The builder can show the
    // name only if the group name it is given has this hash.
    const QByteArray teamHash = GroupChain::hashName(team);
    struct Case {
        const char* name;
        QList<GroupOp> ops;
        std::optional<QString> groupName;
        QList<GroupNoticeBuilder::TimedNotice> expected;
    };
    // Membership is judged operation by operation: the one that adds or removes the own user is
    // still shown, and later ones are not until the user is a member again. In the first case
    // epochs 1 to 3 give notices and epoch 4 gives none. A name set at epoch 1, directly after
    // creation, belongs to the creation, while the same operation at epoch 2 is a rename. Removing
    // an admin and changing the avatar give no notice. The malformed removal has one byte too
    // many, so the user stays a member and epoch 2 is shown.
    const Case cases[] = {
        {"added later: add, rename, removal, then nothing",
         {op(0, Type::create, ann, users({bob})), op(1, Type::addMember, ann, users({me})),
          op(2, Type::setName, ann, teamHash), op(3, Type::removeMember, ann, users({me})),
          op(4, Type::addMember, ann, users({bob}))},
         team,
         {notice(Operation::add, ann, 1, {me}), notice(Operation::rename, ann, 2, {}, team),
          notice(Operation::remove, ann, 3, {me})}},
        {"the first name right after creation is no rename",
         {op(0, Type::create, me, users({bob})), op(1, Type::setName, me, teamHash)},
         team,
         {notice(Operation::create, me, 0, {bob})}},
        {"created by someone else with me as a member",
         {op(0, Type::create, ann, users({me, bob})), op(2, Type::setAdmin, ann, users({bob})),
          op(3, Type::unsetAdmin, ann, users({bob})), op(4, Type::setAvatar, ann, QByteArray(32, 'a'))},
         std::nullopt,
         {notice(Operation::create, ann, 0, {me, bob}), notice(Operation::admin, ann, 2, {bob})}},
        {"a rename whose name is unknown or does not match shows nothing",
         {op(0, Type::create, me), op(2, Type::setName, me, teamHash), op(3, Type::setName, me, QByteArray(32, 'x'))},
         std::nullopt,
         {notice(Operation::create, me, 0)}},
        {"a malformed list is skipped and keeps the membership",
         {op(0, Type::create, ann, users({me})), op(1, Type::removeMember, ann, users({me}) + "x"),
          op(2, Type::addMember, ann, users({bob}))},
         std::nullopt,
         {notice(Operation::create, ann, 0, {me}), notice(Operation::add, ann, 2, {bob})}},
        {"leaving ends the notices, another's leave does not",
         {op(0, Type::create, me, users({ann, bob})), op(1, Type::leave, bob), op(2, Type::setAdmin, me, users({ann})),
          op(3, Type::leave, me), op(4, Type::setAdmin, ann, users({bob}))},
         std::nullopt,
         {notice(Operation::create, me, 0, {ann, bob}), notice(Operation::admin, me, 2, {ann})}},
        {"nothing before the own user joins",
         {op(5, Type::setAdmin, ann, users({bob})), op(6, Type::removeMember, ann, users({bob}))},
         std::nullopt,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GroupNoticeBuilder::build(c.ops, me, c.groupName), c.expected);
    }
}

} // namespace
} // namespace tessarin

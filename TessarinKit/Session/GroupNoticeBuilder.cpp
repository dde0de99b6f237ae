/*
 * Replays a group's operations in order and turns the ones a given user should see into timeline
 * notices. One flag, whether that user is a member at this point, is carried from operation to
 * operation and decides what shows. The list must therefore start early enough to contain the
 * operation that brought the user in.
 */
#include "TessarinKit/Session/GroupNoticeBuilder.h"

#include "TessarinCore/Crypto/GroupChain.h"

namespace tessarin::GroupNoticeBuilder {

namespace {

bool carriesUserList(Proto::GroupOpType type)
{
    using Type = Proto::GroupOpType;
    return type == Type::create || type == Type::addMember || type == Type::removeMember || type == Type::setAdmin;
}

QList<UserID> userList(const QByteArray& payload)
{
    QList<UserID> users;
    // sliced() needs a whole id at each offset, so the payload length must be a multiple of
    // UserID::size; build() checks this first. An empty payload gives an empty list.
    for (qsizetype offset = 0; offset < payload.size(); offset += UserID::size)
        users.append(UserID::fromBytes(QByteArrayView(payload).sliced(offset, UserID::size)));
    return users;
}

} // namespace

QList<TimedNotice> build(const QList<GroupOp>& ops, const UserID& me, const std::optional<QString>& name)
{
    using Type = Proto::GroupOpType;
    using Operation = GroupNotice::Operation;
    QList<TimedNotice> notices;
    bool member = false;
    for (const GroupOp& op : ops) {
        QList<UserID> targets;
        if (carriesUserList(op.opType)) {
            // A malformed list drops the operation entirely, so it changes no membership either.
            if (op.payload.size() % UserID::size != 0)
                continue;
            targets = userList(op.payload);
        }
        const bool targetsMe = targets.contains(me);
        std::optional<Operation> shown;
        std::optional<QString> shownName;
        switch (op.opType) {
        case Type::create:
            member = op.actorUserID == me || targetsMe;
            if (member)
                shown = Operation::create;
            break;
        case Type::addMember:
            // Membership is updated before the test, so the operation that adds `me` is itself
            // shown.
            member = member || targetsMe;
            if (member)
                shown = Operation::add;
            break;
        case Type::removeMember:
            if (member) {
                // Here the notice comes first and membership ends after it: `me` sees their own
                // removal, but nothing later until added again.
                shown = Operation::remove;
                member = !targetsMe;
            }
            break;
        case Type::setAdmin:
            if (member)
                shown = Operation::admin;
            break;
        case Type::setName:
            // Epoch 1 names the group right after its creation: not a rename.
            if (member && op.epoch != 1 && name && GroupChain::hashName(*name) == op.payload) {
                shown = Operation::rename;
                shownName = name;
            }
            break;
        case Type::leave:
            if (member && op.actorUserID == me)
                member = false;
            break;
        case Type::unsetAdmin:
        case Type::setAvatar:
            break;
        }
        if (shown)
            notices.append(TimedNotice{GroupNotice{*shown, op.actorUserID, targets, shownName, op.epoch}, op.at});
    }
    return notices;
}

} // namespace tessarin::GroupNoticeBuilder

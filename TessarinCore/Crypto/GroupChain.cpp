/*
 * Rebuilds a group's membership from signed operations that are linked by hashes. replay() orders
 * them and hands each to apply(), which checks it against the state left by the one before, lets
 * applyEffect() change a copy and then moves the head to the operation's hash. An exception from a
 * check, the key lookup or a payload ends the replay with the last good state. Throughout, admins
 * stay a subset of members, and joinedEpoch holds one entry per member.
 */
#include "TessarinCore/Crypto/GroupChain.h"

#include "Platform/Crypto/Sha256.h"
#include "TessarinCore/Identifiers/Bytes.h"
#include "TessarinCore/Protocol/ProtoError.h"

#include <algorithm>

namespace tessarin::GroupChain {

namespace {

QString opName(Proto::GroupOpType op)
{
    switch (op) {
    case Proto::GroupOpType::create: return QStringLiteral("create");
    case Proto::GroupOpType::addMember: return QStringLiteral("addMember");
    case Proto::GroupOpType::removeMember: return QStringLiteral("removeMember");
    case Proto::GroupOpType::setAdmin: return QStringLiteral("setAdmin");
    case Proto::GroupOpType::unsetAdmin: return QStringLiteral("unsetAdmin");
    case Proto::GroupOpType::setName: return QStringLiteral("setName");
    case Proto::GroupOpType::setAvatar: return QStringLiteral("setAvatar");
    case Proto::GroupOpType::leave: return QStringLiteral("leave");
    }
    // Reached by a value that none of the cases names; the error text then shows its number.
    return QString::number(Proto::rawValue(op));
}

// The payload is a bare run of 16-byte ids, so 48 bytes give three users and 40 are refused.
// Duplicates are kept here; the callers' set operations absorb them.
QList<UserID> decodeMembers(const GroupOp& op, bool atLeastOne)
{
    if (op.payload.size() % 16 != 0)
        throw ChainError::badPayload(op.epoch, QStringLiteral("长度 %1 不是 16 的整数倍").arg(op.payload.size()));
    if (atLeastOne && op.payload.isEmpty())
        throw ChainError::badPayload(op.epoch, QStringLiteral("成员列表为空"));
    QList<UserID> users;
    for (qsizetype offset = 0; offset < op.payload.size(); offset += 16)
        users.append(UserID::fromBytes(QByteArrayView(op.payload).sliced(offset, 16)));
    return users;
}

QByteArray decodeHash(const GroupOp& op)
{
    if (op.payload.size() != 32)
        throw ChainError::badPayload(op.epoch, QStringLiteral("应为 32 字节哈希，实为 %1").arg(op.payload.size()));
    return op.payload;
}

// Adding members, renaming and leaving are open to every member. Create also gives false here, but
// apply() refuses it separately after epoch 0.
bool adminsOnly(Proto::GroupOpType type)
{
    switch (type) {
    case Proto::GroupOpType::removeMember:
    case Proto::GroupOpType::setAdmin:
    case Proto::GroupOpType::unsetAdmin:
    case Proto::GroupOpType::setAvatar:
        return true;
    default:
        return false;
    }
}

// The three containers must change together, or a removed user would keep admin rights or a join
// epoch.
void forget(State& s, const UserID& user)
{
    s.members.remove(user);
    s.admins.remove(user);
    s.joinedEpoch.remove(user);
}

// Works on the state it is given and may throw halfway through a member list, so it must be handed
// a copy that can be dropped. It relies on apply() having checked the signature and the actor's
// rights.
void applyEffect(State& s, const GroupOp& op)
{
    switch (op.opType) {
    case Proto::GroupOpType::create:
        s.creator = op.actorUserID;
        s.members = {op.actorUserID};
        // The list may be empty or name the creator again: the actor is already in the set.
        for (const UserID& user : decodeMembers(op, false))
            s.members.insert(user);
        s.admins = {op.actorUserID};
        s.joinedEpoch.clear();
        for (const UserID& user : std::as_const(s.members))
            s.joinedEpoch.insert(user, 0);
        break;
    case Proto::GroupOpType::addMember:
        // A user who is already a member keeps the first join epoch: joined at 2 and added again
        // at 7 stays 2.
        for (const UserID& user : decodeMembers(op, true))
            if (!s.members.contains(user)) {
                s.members.insert(user);
                s.joinedEpoch.insert(user, op.epoch);
            }
        break;
    case Proto::GroupOpType::removeMember:
        for (const UserID& user : decodeMembers(op, true)) {
            // Even an admin cannot remove the creator. One such id refuses the whole operation,
            // including removals made earlier in this loop.
            if (s.creator == user)
                throw ChainError::notPermitted(op.epoch, op.actorUserID, op.opType);
            forget(s, user);
        }
        break;
    case Proto::GroupOpType::setAdmin:
        // Ids that are not members are skipped without an error, which keeps admins within
        // members.
        for (const UserID& user : decodeMembers(op, true))
            if (s.members.contains(user))
                s.admins.insert(user);
        break;
    case Proto::GroupOpType::unsetAdmin:
        for (const UserID& user : decodeMembers(op, true)) {
            if (s.creator == user)
                throw ChainError::notPermitted(op.epoch, op.actorUserID, op.opType);
            s.admins.remove(user);
        }
        break;
    case Proto::GroupOpType::setName:
        s.nameHash = decodeHash(op);
        break;
    case Proto::GroupOpType::setAvatar:
        s.avatarHash = decodeHash(op);
        break;
    case Proto::GroupOpType::leave:
        // The payload is not read. A creator may leave too, and when the last admin goes the group
        // can be left with members but no admin.
        forget(s, op.actorUserID);
        break;
    }
}

} // namespace

// The order of the checks decides which error is reported: place in the chain first, then the
// signature, then the actor's rights. The payload is decoded last, once the signature has been
// verified.
State apply(const State& s, const GroupOp& op, const SigningKeyLookup& signingKey)
{
    if (op.opVersion != 1)
        throw ChainError::unsupportedVersion(op.opVersion);
    if (op.convID != s.convID)
        throw ChainError::convIDMismatch(op.epoch);
    // The empty state expects 0; after that a gap and a repeated epoch are both refused.
    if (op.epoch != s.nextEpoch())
        throw ChainError::epochOutOfOrder(s.nextEpoch(), op.epoch);
    // Ties the operation to one exact predecessor, so a correctly signed operation from another
    // branch does not fit here.
    if (op.prevHash != s.headHash)
        throw ChainError::prevHashMismatch(op.epoch);
    const std::optional<crypto::Ed25519PublicKey> key = signingKey(op.actorUserID);
    if (!key)
        throw ChainError::unknownActor(op.actorUserID);
    if (!op.verify(*key))
        throw ChainError::badSignature(op.epoch);
    // At epoch 0 there are no members yet, so the membership check applies only from epoch 1 on.
    if (op.epoch == 0) {
        if (op.opType != Proto::GroupOpType::create)
            throw ChainError::notCreateAtZero();
    } else {
        if (!s.isMember(op.actorUserID))
            throw ChainError::actorNotMember(op.epoch, op.actorUserID);
        if (op.opType == Proto::GroupOpType::create || (adminsOnly(op.opType) && !s.isAdmin(op.actorUserID)))
            throw ChainError::notPermitted(op.epoch, op.actorUserID, op.opType);
    }
    // If applyEffect() throws, only this copy is lost and the caller's state stays whole.
    State next = s;
    applyEffect(next, op);
    next.epoch = op.epoch;
    next.headHash = op.hash();
    return next;
}

// m_what is built from m_reason, since `reason` has been moved from by then; this needs m_reason
// to be declared before m_what.
ChainError::ChainError(Kind kind, QString reason)
    : m_kind(kind), m_reason(std::move(reason)), m_what(m_reason.toStdString())
{
}

// `expected` is 64 bits wide because the epoch after 4294967295 is 4294967296.
ChainError ChainError::epochOutOfOrder(std::uint64_t expected, std::uint32_t got)
{
    return ChainError(Kind::epochOutOfOrder, QStringLiteral("版本号不连续：期望 %1，实为 %2").arg(expected).arg(got));
}

ChainError ChainError::prevHashMismatch(std::uint32_t epoch)
{
    return ChainError(Kind::prevHashMismatch, QStringLiteral("第 %1 条操作接不上前一条——链被改动过").arg(epoch));
}

ChainError ChainError::unknownActor(const UserID& user)
{
    return ChainError(Kind::unknownActor, QStringLiteral("不认识操作者 %1，无法验签").arg(user.shortHex()));
}

ChainError ChainError::badSignature(std::uint32_t epoch)
{
    return ChainError(Kind::badSignature, QStringLiteral("第 %1 条操作签名无效").arg(epoch));
}

ChainError ChainError::actorNotMember(std::uint32_t epoch, const UserID& actor)
{
    return ChainError(Kind::actorNotMember,
                      QStringLiteral("第 %1 条操作的发起者 %2 当时不在群里").arg(epoch).arg(actor.shortHex()));
}

ChainError ChainError::notPermitted(std::uint32_t epoch, const UserID& actor, Proto::GroupOpType op)
{
    return ChainError(Kind::notPermitted,
                      QStringLiteral("第 %1 条：%2 无权执行 %3").arg(epoch).arg(actor.shortHex(), opName(op)));
}

ChainError ChainError::badPayload(std::uint32_t epoch, const QString& reason)
{
    return ChainError(Kind::badPayload, QStringLiteral("第 %1 条载荷异常：").arg(epoch) + reason);
}

ChainError ChainError::convIDMismatch(std::uint32_t epoch)
{
    return ChainError(Kind::convIDMismatch, QStringLiteral("第 %1 条属于别的群").arg(epoch));
}

ChainError ChainError::unsupportedVersion(std::uint8_t version)
{
    return ChainError(Kind::unsupportedVersion, QStringLiteral("不支持的操作版本 %1").arg(version));
}

ChainError ChainError::notCreateAtZero()
{
    return ChainError(Kind::notCreateAtZero, QStringLiteral("第一条操作不是「创建群」"));
}

ReplayResult replay(const ConversationID& convID, const QList<GroupOp>& ops, const SigningKeyLookup& signingKey)
{
    QList<GroupOp> sorted = ops;
    // Operations with equal epochs keep their list order, so the earlier one is tried first. With
    // epochs 0, 1, 1 that all fit up to there, the second 1 fails against an expected 2: the state
    // stays at epoch 1 and brokenAt is 1 as well.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const GroupOp& a, const GroupOp& b) { return a.epoch < b.epoch; });
    ReplayResult result{State(convID), std::nullopt, std::nullopt};
    for (const GroupOp& op : std::as_const(sorted)) {
        try {
            // The assignment happens only when apply() returns, so a throw leaves the state of the
            // previous operation in the result.
            result.state = apply(result.state, op, signingKey);
        } catch (const std::exception& error) {
            result.brokenAt = op.epoch;
            result.reason = reasonText(error);
            break;
        }
    }
    return result;
}

QByteArray hashName(const QString& name) { return crypto::Sha256::hash(name.toUtf8()); }

QByteArray epochBytes(std::uint32_t epoch)
{
    QByteArray out;
    bytes::appendUInt32BE(out, epoch);
    return out;
}

// Reverses epochBytes(): 00 00 01 02 gives 258, and a length other than 4 gives nothing.
std::optional<std::uint32_t> epoch(QByteArrayView bytes)
{
    if (bytes.size() != 4)
        return std::nullopt;
    return bytes::readUInt32BE(bytes, 0);
}

// The specific types are tried before what(), which serves for errors of other kinds, such as one
// thrown by the key lookup.
QString reasonText(const std::exception& error)
{
    if (const auto* chain = dynamic_cast<const ChainError*>(&error))
        return chain->reasonText();
    if (const auto* proto = dynamic_cast<const ProtoError*>(&error))
        return proto->description();
    return QString::fromUtf8(error.what());
}

} // namespace tessarin::GroupChain

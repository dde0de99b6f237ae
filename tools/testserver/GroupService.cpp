/*
 * Keeps, for each conversation id, a list of encoded membership operations whose index is their
 * epoch, and serves it over token-protected routes. appendOp decodes a posted operation, checks it
 * against the request, replays the whole chain with it and only then stores the bytes and the
 * resulting member list. info and ops read that state, and setMembers records what a chain member
 * reports. The state lives in m_groups; handlers that change it call markChanged, and save and
 * load carry it to and from JSON.
 */
#include "tools/testserver/GroupService.h"

#include "tools/testserver/ApiError.h"
#include "tools/testserver/JsonReader.h"
#include "tools/testserver/PathIds.h"
#include "tools/testserver/Router.h"
#include "tools/testserver/ServerContext.h"
#include "tools/testserver/WireBytes.h"

#include "TessarinCore/Crypto/GroupChain.h"
#include "TessarinCore/Crypto/GroupOp.h"
#include "TessarinCore/Protocol/ProtoError.h"

#include "Platform/Crypto/CryptoError.h"

#include <QJsonArray>

namespace tessarin::testserver {

// The lambdas capture `this`, so the service must stay alive and at the same address for as long
// as the router can call them. The `*` in these patterns is the group id that the handlers fetch
// with pathId(request, 0).
void GroupService::addRoutes(Router& router)
{
    using A = Router::Access;
    router.add(QStringLiteral("POST"), QStringLiteral("/v1/groups/*/ops"), A::Token, [this](const Request& r) { return appendOp(r); });
    router.add(QStringLiteral("GET"), QStringLiteral("/v1/groups/*/ops"), A::Token, [this](const Request& r) { return ops(r); });
    router.add(QStringLiteral("GET"), QStringLiteral("/v1/groups/*"), A::Token, [this](const Request& r) { return info(r); });
    router.add(QStringLiteral("POST"), QStringLiteral("/v1/groups/*/members"), A::Token, [this](const Request& r) { return setMembers(r); });
}

// Three operations give epoch 2. An empty chain gives 0, the same as a chain with one operation,
// so info and setMembers test ops.isEmpty() before they rely on this value.
qint64 GroupService::currentEpoch(const Group& group)
{
    return group.ops.isEmpty() ? 0 : group.ops.size() - 1;
}

// Creates the group if the id is new. chainMembers stays as the last accepted operation left it,
// so the member count and the check in setMembers do not reflect the injected operation, while the
// epoch does move on.
void GroupService::inject(const QString& convId, const QByteArray& op)
{
    m_groups[convId].ops.append(op);
    m_context.markChanged();
}

Reply GroupService::appendOp(const Request& request)
{
    const QString convId = pathId(request, 0);
    const JsonReader body(request.body);
    const qint64 epoch = body.integer(QStringLiteral("epoch"), 0, std::numeric_limits<quint32>::max());
    const QByteArray bytes = body.bytes(QStringLiteral("op"));
    GroupOp op;
    try {
        op = GroupOp::decode(bytes);
    } catch (const ProtoError& error) {
        throw ApiError::badRequest(QStringLiteral("op does not decode: %1").arg(QString::fromUtf8(error.what())));
    }
    // The epoch in the body and the group in the path are only the sender's claims; both must
    // agree with what the decoded operation itself says.
    if (op.epoch != epoch || op.convID.hex() != convId)
        throw ApiError::badRequest(QStringLiteral("op names another epoch or group"));
    if (op.actorUserID.hex() != request.who().userId)
        throw ApiError(403, QStringLiteral("not_actor"), QStringLiteral("op is signed in another user's name"));

    // operator[] creates an empty group for an unknown id, which is how a new group starts at
    // epoch 0. If a later check throws, that empty entry stays behind, so the other handlers must
    // treat an empty chain like a missing group.
    Group& group = m_groups[convId];
    // With three operations stored (epochs 0 to 2) the expected epoch is 3: a 4 is a gap, a 2 is
    // already taken.
    const qint64 expected = group.ops.size();
    if (epoch > expected)
        throw ApiError(409, QStringLiteral("epoch_gap"), QStringLiteral("expected epoch %1").arg(expected));
    if (epoch < expected)
        throw ApiError(409, QStringLiteral("epoch_taken"), QStringLiteral("expected epoch %1").arg(expected));

    // The chain with the new operation must replay: signatures by registered identity keys,
    // hash links, and the membership rules.
    QList<GroupOp> chain;
    // The chain is decoded and replayed from its first operation on each append; no replay state
    // is kept between requests.
    for (const QByteArray& stored : group.ops)
        chain.append(GroupOp::decode(stored));
    chain.append(op);
    // Keys are looked up in the accounts during the replay, so older operations are also checked
    // against the key registered now. A user without an account yields no key.
    const auto signingKey = [this](const UserID& user) -> std::optional<crypto::Ed25519PublicKey> {
        const AccountStore::User* owner = m_context.accounts.user(user.hex());
        if (!owner)
            return std::nullopt;
        return crypto::Ed25519PublicKey::fromRaw(owner->ikSigPub);
    };
    const GroupChain::ReplayResult replayed = GroupChain::replay(op.convID, chain, signingKey);
    if (!replayed.isIntact())
        throw ApiError(403, QStringLiteral("chain_rejected"), replayed.reason.value_or(QStringLiteral("op breaks the chain")));

    // Nothing in the group changes before this point, so a rejected operation leaves chain and
    // members as they were. The bytes are stored as received, not encoded again, so readers fetch
    // exactly what was posted. The member list is rebuilt from the replayed state, which covers
    // both joins and removals.
    group.ops.append(bytes);
    group.chainMembers.clear();
    for (const UserID& member : replayed.state.members)
        group.chainMembers.append(member.hex());
    m_context.markChanged();
    return Reply::noContent();
}

Reply GroupService::info(const Request& request)
{
    const QString convId = pathId(request, 0);
    const auto group = m_groups.constFind(convId);
    if (group == m_groups.cend() || group->ops.isEmpty())
        throw ApiError::notFound();
    return Reply::json({{QStringLiteral("convId"), convId},
                        {QStringLiteral("epoch"), currentEpoch(*group)},
                        {QStringLiteral("memberCount"), group->chainMembers.size()}});
}

Reply GroupService::ops(const Request& request)
{
    const QString convId = pathId(request, 0);
    bool ok = false;
    const qint64 since = request.query.queryItemValue(QStringLiteral("since")).toLongLong(&ok);
    if (!ok || since < 0)
        throw ApiError::badRequest(QStringLiteral("since is missing or not a number"));
    // value() hands back an empty Group for an unknown id without inserting one, so the reply is
    // then epoch 0 with an empty list, not a 404.
    const Group group = m_groups.value(convId);
    QJsonArray list;
    // `since` is inclusive: with three operations, since=1 returns epochs 1 and 2, and since=3
    // returns none.
    for (qint64 epoch = since; epoch < group.ops.size(); ++epoch) {
        list.append(QJsonObject{{QStringLiteral("epoch"), epoch},
                                {QStringLiteral("op"), b64(group.ops[epoch])}});
    }
    return Reply::json({{QStringLiteral("epoch"), currentEpoch(group)}, {QStringLiteral("ops"), list}});
}

Reply GroupService::setMembers(const Request& request)
{
    const QString convId = pathId(request, 0);
    const JsonReader body(request.body);
    const qint64 epoch = body.integer(QStringLiteral("epoch"), 0, std::numeric_limits<quint32>::max());
    const QStringList members = body.ids(QStringLiteral("userIds"));
    auto group = m_groups.find(convId);
    if (group == m_groups.end() || group->ops.isEmpty())
        throw ApiError::notFound();
    // A member of the chain reports the list it replayed; an older report changes nothing.
    if (!group->chainMembers.contains(request.who().userId))
        throw ApiError::forbidden();
    if (epoch > currentEpoch(*group))
        throw ApiError(409, QStringLiteral("epoch_gap"), QStringLiteral("the chain has no such epoch yet"));
    // reportedEpoch starts at -1, so a first report for epoch 0 is taken. A repeated epoch
    // overwrites the earlier list; after a report for epoch 4, one for epoch 3 is dropped but
    // still answered with success.
    if (epoch >= group->reportedEpoch) {
        group->reportedMembers = members;
        group->reportedEpoch = epoch;
        m_context.markChanged();
    }
    return Reply::noContent();
}

// Epochs are not written out: the order of the `ops` array carries them, so it must be kept.
QJsonObject GroupService::save() const
{
    QJsonObject groups;
    for (auto it = m_groups.cbegin(); it != m_groups.cend(); ++it) {
        QJsonArray ops;
        for (const QByteArray& op : it->ops)
            ops.append(b64(op));
        groups.insert(it.key(), QJsonObject{{QStringLiteral("ops"), ops},
                                            {QStringLiteral("chainMembers"), QJsonArray::fromStringList(it->chainMembers)},
                                            {QStringLiteral("reportedMembers"), QJsonArray::fromStringList(it->reportedMembers)},
                                            {QStringLiteral("reportedEpoch"), it->reportedEpoch}});
    }
    return groups;
}

// Restores the lists as saved, without replaying the chains. A group already held under the same
// id is replaced; others stay.
void GroupService::load(const QJsonObject& state)
{
    for (auto it = state.constBegin(); it != state.constEnd(); ++it) {
        const QJsonObject object = it.value().toObject();
        Group group;
        for (const QJsonValue op : object.value(QStringLiteral("ops")).toArray())
            group.ops.append(QByteArray::fromBase64(op.toString().toLatin1()));
        for (const QJsonValue member : object.value(QStringLiteral("chainMembers")).toArray())
            group.chainMembers.append(member.toString());
        for (const QJsonValue member : object.value(QStringLiteral("reportedMembers")).toArray())
            group.reportedMembers.append(member.toString());
        group.reportedEpoch = object.value(QStringLiteral("reportedEpoch")).toInteger();
        m_groups.insert(it.key(), group);
    }
}

} // namespace tessarin::testserver

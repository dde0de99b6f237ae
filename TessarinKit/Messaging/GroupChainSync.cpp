/*
 * Fetches the operations a group gained on the server, keeps those that extend the stored chain,
 * and copies the replayed state into the store. groupChainState() does this and ends in
 * applyGroupState(); syncGroupIfBehind() enters the same path when a message header names a newer
 * epoch. groupView() and receiveGroupMeta() start from the session's replay instead. A coroutine
 * here can outlive the service, so those that touch members after an await hold a QPointer to it
 * and test that first.
 */
#include "TessarinKit/Messaging/GroupService.h"

#include "Platform/Logging/LogCategories.h"
#include "TessarinCore/Connection/OperationCancelled.h"
#include "TessarinCore/Identifiers/Base64.h"
#include "TessarinKit/API/APIClient.h"
#include "TessarinKit/API/GroupRecords.h"
#include "TessarinKit/Messaging/ExpiredTokenRetry.h"
#include "TessarinKit/Session/ChatSession.h"
#include "TessarinStorage/ChatStore/ChatStore.h"

#include <QPointer>

namespace tessarin {

namespace {

GroupChain::SigningKeyLookup lookupIn(const QHash<UserID, crypto::Ed25519PublicKey>& keys)
{
    // The map is captured by value, so the lookup stays valid after the caller's map is gone.
    return [keys](const UserID& user) -> std::optional<crypto::Ed25519PublicKey> {
        const auto found = keys.constFind(user);
        // An author without a known key gives no key, not the default-constructed one that
        // QHash::value() would return.
        if (found == keys.constEnd())
            return std::nullopt;
        return *found;
    };
}

// Made outside the coroutines: GCC 12 mishandles braced initialisers inside them.
GroupChain::ReplayResult emptyResult(const ConversationID& conversationID)
{
    // Names no break although nothing was replayed, so a caller has to test its own pointer before
    // it reads the result.
    return GroupChain::ReplayResult{GroupChain::State(conversationID), std::nullopt, std::nullopt};
}

GroupOpRecord recordOf(const GroupOp& op, qint64 at)
{
    return GroupOpRecord{op.convID, qint64(op.epoch), op.serialized(), at};
}

GroupService::GroupView viewOf(const GroupChain::ReplayResult& result,
                                 const std::optional<ConversationRecord>& conversation)
{
    // A stored conversation can itself lack a title, so an absent name does not prove that the
    // conversation is missing.
    GroupService::GroupView view{result.state.convID, result.state, result.isIntact(), result.reason, std::nullopt};
    if (conversation)
        view.name = conversation->title;
    return view;
}

// Nothing when a stored record no longer decodes: the replay reports such a chain as broken.
std::optional<QList<GroupOp>> decodedOps(const std::vector<GroupOpRecord>& records)
{
    QList<GroupOp> ops;
    try {
        for (const GroupOpRecord& record : records)
            ops.append(GroupOp::decode(record.bytes));
    } catch (const std::exception&) {
        // All or nothing: the operations decoded before the bad record are dropped too, so the
        // caller cannot take a prefix for the whole chain and extend it.
        return std::nullopt;
    }
    return ops;
}

} // namespace

GroupService::GroupService(ChatSession& session, APIClient& api, ChatStore& store,
                               std::shared_ptr<SessionClock> clock, QObject* parent)
    : QObject(parent), m_session(session), m_api(api), m_store(store), m_clock(std::move(clock))
{
}

qint64 GroupService::now() const
{
    return m_clock->nowMillis();
}

QCoro::Task<GroupChain::ReplayResult> GroupService::groupChainState(ConversationID conversationID)
{
    QPointer<GroupService> self(this);
    const std::vector<GroupOpRecord> stored = m_store.fetchGroupOps(conversationID);
    // The last record is taken as the highest epoch, so the store has to return the operations in
    // ascending order. With epochs 0 to 4 stored the request starts at 5; with nothing stored it
    // starts at 0.
    const qint64 since = stored.empty() ? 0 : stored.back().epoch + 1;

    GroupOpsResponse fetched;
    ExpiredTokenRetry retry(m_session);
    try {
        const QCoro::Task<GroupOpsResponse> asking = m_api.groupOps(conversationID, since);
        fetched = co_await asking;
    } catch (...) {
        // C++ allows no co_await inside a catch handler, so the failure is only kept here and
        // dealt with after the block.
        retry.failed();
    }
    // A session that ended meanwhile took this service and its store with it.
    if (!self)
        co_return emptyResult(conversationID);
    if (retry.needed()) {
        co_await retry.recover();
        if (!self)
            co_return emptyResult(conversationID);
        // Reached only after a fresh login. A second failure goes to the caller; there is no third
        // request.
        const QCoro::Task<GroupOpsResponse> again = m_api.groupOps(conversationID, since);
        fetched = co_await again;
        if (!self)
            co_return emptyResult(conversationID);
    }

    // Each new operation must extend the stored chain intact before it is kept.
    const std::optional<QList<GroupOp>> storedOps = decodedOps(stored);
    QList<GroupOp> chain = storedOps.value_or(QList<GroupOp>());
    QList<GroupOp> candidates;
    // Decoding stops at the first bad entry instead of skipping it, because later operations build
    // on it. If 5 and 7 decode but 6 does not, only 5 becomes a candidate.
    for (const GroupOpDTO& dto : fetched.ops) {
        const std::optional<QByteArray> bytes = base64::decodeStrict(dto.op);
        if (!bytes)
            break;
        try {
            candidates.append(GroupOp::decode(*bytes));
        } catch (const std::exception&) {
            break;
        }
    }
    // With an undecodable stored record there is no sound base to extend, so nothing new is kept.
    // The keys cover the stored authors as well, because each check below replays the chain from
    // its start.
    if (storedOps && !candidates.isEmpty()) {
        const QCoro::Task<QHash<UserID, crypto::Ed25519PublicKey>> collecting =
            m_session.actorSigningKeys(chain + candidates);
        const QHash<UserID, crypto::Ed25519PublicKey> keys = co_await collecting;
        if (!self)
            co_return emptyResult(conversationID);
        // Every candidate costs a full replay: 100 stored and 3 new operations replay 101, 102 and
        // 103 operations.
        for (const GroupOp& op : candidates) {
            QList<GroupOp> extended = chain;
            extended.append(op);
            const GroupChain::ReplayResult check = GroupChain::replay(conversationID, extended, lookupIn(keys));
            // The epoch test also refuses a replay that reports no break but did not end at this
            // operation. A state without an epoch compares unequal and is refused as well.
            if (!check.isIntact() || check.state.epoch != op.epoch) {
                qCCritical(log::session).noquote()
                    << QString::fromUtf8("服务端的群操作未通过校验，已拒收 conv=%1 epoch=%2 %3")
                           .arg(conversationID.shortHex())
                           .arg(op.epoch)
                           .arg(check.reason.value_or(QString()));
                // What follows would extend the refused operation. Those accepted before it are
                // already saved, and the next fetch starts above them.
                break;
            }
            m_store.saveGroupOp(recordOf(op, now()));
            chain = extended;
        }
    }
    // Replayed again through the session, so the result also holds when nothing was fetched or
    // when a stored record does not decode.
    const QCoro::Task<GroupChain::ReplayResult> replaying = m_session.groupChainState(conversationID);
    const GroupChain::ReplayResult result = co_await replaying;
    if (!self)
        co_return result;
    const QCoro::Task<void> applying = applyGroupState(result.state, conversationID);
    co_await applying;
    co_return result;
}

QCoro::Task<void> GroupService::applyGroupState(GroupChain::State state, ConversationID conversationID)
{
    QPointer<GroupService> self(this);
    // The conversation has to exist before its member rows and epoch are written below.
    co_await m_session.ensureConversation(conversationID, ConversationKind::group, std::nullopt);
    if (!self)
        co_return;
    const std::optional<LocalIdentity> identity = m_session.currentIdentity();
    // Only a current member reports the member list. A failed post is swallowed so that the local
    // mirror below is still written.
    if (identity && state.isMember(identity->userID)) {
        try {
            const QList<UserID> members(state.members.cbegin(), state.members.cend());
            const QCoro::Task<void> posting = m_api.postGroupMembers(conversationID, state.epoch.value_or(0), members);
            co_await posting;
        } catch (const std::exception&) {
        }
        if (!self)
            co_return;
    }
    // Replaces the whole set, so rows of members who are gone disappear without being deleted one
    // by one.
    m_store.replaceGroupMembers(conversationID, ChatSession::groupMemberRecords(state.members, conversationID, state));
    if (std::optional<ConversationRecord> conversation = m_store.fetchConversation(conversationID)) {
        // This is the epoch that syncGroupIfBehind() compares with. The record is fetched after
        // the awaits above, so changes made to its other fields meanwhile are not overwritten.
        conversation->groupEpoch = state.epoch.value_or(0);
        m_store.saveConversation(*conversation);
    }
    co_await m_session.recordGroupNotices(conversationID, state.epoch, std::nullopt);
}

QCoro::Task<GroupService::GroupView> GroupService::groupView(ConversationID conversationID)
{
    QPointer<GroupService> self(this);
    const GroupChain::ReplayResult result = co_await m_session.groupChainState(conversationID);
    if (!self)
        throw OperationCancelled();
    co_return viewOf(result, m_store.fetchConversation(conversationID));
}

QCoro::Task<bool> GroupService::syncGroupIfBehind(MessageHeader header)
{
    // The return value tells whether the header carried a group epoch, not whether a refresh ran
    // or succeeded.
    const std::optional<QByteArray> value = header.tlvValue(Proto::TLVType::groupEpoch);
    if (!value || value->size() != 4)
        co_return false;
    const std::optional<std::uint32_t> received = GroupChain::epoch(*value);
    if (!received)
        co_return true;
    std::optional<ConversationRecord> conversation;
    try {
        conversation = m_store.fetchConversation(header.conversationID);
    } catch (const std::exception&) {
    }
    // With 7 stored, 8 refreshes and 7 does not. Without a readable stored conversation, 0 does
    // not refresh but 1 does.
    const bool behind = conversation ? qint64(*received) > conversation->groupEpoch : *received != 0;
    if (behind) {
        try {
            const QCoro::Task<GroupChain::ReplayResult> refreshing = groupChainState(header.conversationID);
            co_await refreshing;
        } catch (const std::exception&) {
        }
    }
    co_return true;
}

QCoro::Task<void> GroupService::receiveGroupMeta(MessagePayload payload, ConversationID conversationID)
{
    if (!payload.name || payload.name->isEmpty())
        co_return;
    const QString name = *payload.name;
    QPointer<GroupService> self(this);
    GroupChain::State state(conversationID);
    try {
        const QCoro::Task<GroupChain::ReplayResult> replaying = m_session.groupChainState(conversationID);
        const GroupChain::ReplayResult result = co_await replaying;
        state = result.state;
    } catch (const std::exception&) {
        co_return;
    }
    // A chain without an epoch has no operation that could vouch for a name.
    if (!self || !state.epoch)
        co_return;
    const QByteArray hash = GroupChain::hashName(name);
    bool vouched = false;
    try {
        for (const GroupOpRecord& record : m_store.fetchGroupOps(conversationID)) {
            // Records above the replayed epoch are not part of the verified state, so they must
            // not vouch. Stopping here relies on ascending order.
            if (record.epoch > qint64(*state.epoch))
                break;
            try {
                const GroupOp op = GroupOp::decode(record.bytes);
                // Any setName up to that epoch counts, not just the latest, so a late message can
                // still supply an older name for its notice.
                if (op.opType == Proto::GroupOpType::setName && op.payload == hash) {
                    vouched = true;
                    break;
                }
            } catch (const std::exception&) {
            }
        }
    } catch (const std::exception&) {
    }
    if (!vouched) {
        qCCritical(log::session).noquote()
            << QString::fromUtf8("群名与链上哈希不符，已忽略 conv=%1").arg(conversationID.shortHex());
        co_return;
    }
    try {
        const QCoro::Task<void> recording = m_session.recordGroupNotices(conversationID, state.epoch, name);
        co_await recording;
    } catch (const std::exception&) {
    }
    // Only the current name becomes the title. If the group was named A and later B, a late
    // message with A passes the scan above but its hash differs from the state's, so the title
    // stays.
    if (self && state.nameHash == hash) {
        try {
            if (std::optional<ConversationRecord> conversation = m_store.fetchConversation(conversationID)) {
                conversation->title = name;
                m_store.saveConversation(*conversation);
            }
        } catch (const std::exception&) {
        }
    }
}

} // namespace tessarin

// Group conversations: the locally replayed chain, the group fan-out send, timeline notices and
// member rows.

#include "TessarinKit/Session/ChatSession.h"

#include "Platform/Crypto/CryptoError.h"
#include "Platform/Logging/LogCategories.h"
#include "TessarinCore/Connection/OperationCancelled.h"
#include "TessarinCore/Crypto/GroupRoster.h"
#include "TessarinKit/Messaging/GroupService.h"
#include "TessarinKit/Session/GroupNoticeBuilder.h"
#include "TessarinStorage/ChatStore/ChatStore.h"

#include <QPointer>

#include <algorithm>
#include <limits>

namespace tessarin {

namespace {

// A record that no longer decodes breaks the whole chain: nothing after it can be trusted and
// nothing before it is shown on its own.
GroupChain::ReplayResult unreadableRecord(const ConversationID& conversationID, qint64 recordEpoch)
{
    GroupChain::ReplayResult result{GroupChain::State(conversationID), std::nullopt, QString::fromUtf8("本地记录损坏")};
    // Clamped before narrowing: -1 becomes 0 and 4294967296 becomes 4294967295, where a bare cast
    // would wrap the latter to 0 and point at the wrong record.
    result.brokenAt = static_cast<std::uint32_t>(
        std::clamp<qint64>(recordEpoch, 0, std::numeric_limits<std::uint32_t>::max()));
    return result;
}

// Kept out of the coroutines: GCC 12 mishandles initializer lists inside them.
ChatSession::SendOptions groupSendOptions(Proto::MessageClass messageClass, bool push, std::uint32_t epoch,
                                          const QList<RosterMember>& roster, std::optional<MessageRecord> existing)
{
    ChatSession::SendOptions options;
    options.messageClass = messageClass;
    options.push = push;
    // The epoch and the hash must describe the same roster, so both are built here from the same
    // two arguments.
    options.extensions = {{Proto::TLVType::groupEpoch, GroupChain::epochBytes(epoch)},
                          {Proto::TLVType::groupRosterHash, GroupRoster::hash(epoch, roster)}};
    options.existing = std::move(existing);
    return options;
}

// The verified directory of a user, or nothing when it cannot be had: the group code skips such
// a user instead of failing.
QCoro::Task<std::optional<VerifiedPeer>> verifiedPeerOrNone(ChatSession& session, UserID user)
{
    try {
        // Whatever goes wrong becomes an empty result, even the cancellation thrown when the
        // session has ended. Callers must therefore check for themselves that the session still
        // exists before they go on.
        co_return co_await session.peer(user);
    } catch (...) {
        co_return std::nullopt;
    }
}

} // namespace

// Replays the stored operations without asking the server for newer ones; sendToGroup goes through
// groups() for that. Signing keys of unknown authors may still be fetched over the network.
QCoro::Task<GroupChain::ReplayResult> ChatSession::groupChainState(ConversationID conversationID)
{
    const std::vector<GroupOpRecord> records = m_store.fetchGroupOps(conversationID);
    QList<GroupOp> ops;
    ops.reserve(static_cast<qsizetype>(records.size()));
    for (const GroupOpRecord& record : records) {
        try {
            // One record that fails to decode ends the work here, before any key is looked up. The
            // result names that record's epoch as the break.
            ops.append(GroupOp::decode(record.bytes));
        } catch (const std::exception&) {
            co_return unreadableRecord(conversationID, record.epoch);
        }
    }
    const QHash<UserID, crypto::Ed25519PublicKey> keys = co_await actorSigningKeys(ops);
    co_return GroupChain::replay(conversationID, ops,
                                 [&keys](const UserID& user) -> std::optional<crypto::Ed25519PublicKey> {
                                     // The lambda refers to the local keys. That holds because
                                     // replay returns a finished result and not a task, so the
                                     // lambda is used up before this frame ends.
                                     const auto found = keys.constFind(user);
                                     if (found == keys.constEnd())
                                         return std::nullopt;
                                     return *found;
                                 });
}

// Collects the keys against which the operations are checked. An author missing from the result is
// not an error here.
QCoro::Task<QHash<UserID, crypto::Ed25519PublicKey>> ChatSession::actorSigningKeys(QList<GroupOp> ops)
{
    // Each author is listed once, so several operations by one person cost a single lookup.
    QList<UserID> authors;
    for (const GroupOp& op : ops) {
        if (!authors.contains(op.actorUserID))
            authors.append(op.actorUserID);
    }
    QPointer<ChatSession> self(this);
    QHash<UserID, crypto::Ed25519PublicKey> keys;
    for (const UserID& author : authors) {
        // The identity is tested on every round, because the wait at the end of the loop can
        // outlast it.
        if (m_identity && author == m_identity->userID) {
            keys.insert(author, m_identity->ikSig.publicKey());
            continue;
        }
        // The pinned identity first; a stranger's comes from the verified directory, which pins it.
        if (const std::optional<ContactRecord> contact = m_store.fetchContact(author)) {
            // A contact's key comes from the pinned record alone. If that key cannot be used the
            // author stays without one; the continue below rules out a replacement from the
            // directory.
            try {
                keys.insert(author, crypto::Ed25519PublicKey::fromRaw(contact->ikSigPub));
            } catch (const crypto::CryptoError&) {
            }
            continue;
        }
        // Without a key the replay reports the author as unknown.
        const std::optional<VerifiedPeer> verified = co_await verifiedPeerOrNone(*this, author);
        // verifiedPeerOrNone turns a cancellation into an empty result, so the end of the session
        // has to be noticed here, before the next round reads members.
        if (!self)
            throw OperationCancelled();
        if (verified)
            keys.insert(author, verified->ikSigPub);
    }
    co_return keys;
}

QCoro::Task<bool> ChatSession::isGroupMember(const ConversationID& conversationID, const UserID& user)
{
    // Copied before the wait, since the reference belongs to the caller.
    const UserID member = user;
    const GroupChain::ReplayResult chain = co_await groupChainState(conversationID);
    co_return chain.state.isMember(member);
}

QCoro::Task<MessageID> ChatSession::sendToGroup(MessagePayload payload, ConversationID conversationID,
                                                Proto::MessageClass messageClass, bool push,
                                                std::optional<MessageRecord> existing)
{
    if (!m_identity)
        throw SessionError::notRegistered();
    // A copy, so that user and device stay the same throughout the waits below, whatever happens
    // to m_identity.
    const LocalIdentity identity = *m_identity;
    QPointer<ChatSession> self(this);

    // The chain as the server has it now: a member removed elsewhere gets no key.
    const QCoro::Task<GroupChain::ReplayResult> refreshing = groups().groupChainState(conversationID);
    const GroupChain::ReplayResult chain = co_await refreshing;
    if (!self)
        throw OperationCancelled();
    // A chain that does not verify stops the send: its member list cannot be relied on to decide
    // who receives the message.
    if (chain.brokenAt)
        throw SessionError::groupChainBroken(conversationID, chain.reason.value_or(QString::fromUtf8("链校验失败")));
    if (!chain.state.isMember(identity.userID))
        throw SessionError::notGroupMember(conversationID);

    // The roster names every device that was resolved, this one included, while targets leaves
    // this one out. With two devices of ours and one of a friend, the roster has three entries and
    // the message goes to two.
    QList<VerifiedDevice> targets;
    QList<RosterMember> roster;
    for (const UserID& member : chain.state.members) {
        const std::optional<VerifiedPeer> resolved = co_await verifiedPeerOrNone(*this, member);
        if (!self)
            throw OperationCancelled();
        if (!resolved) {
            // One unreachable member must not silence the group for everyone else.
            qCCritical(log::session).noquote()
                << QString::fromUtf8("取不到 %1 的目录，本条消息不发给他").arg(member.shortHex());
            // The member is missing from the roster as well as from the targets, so the roster
            // hash covers just the members whose directories could be had.
            continue;
        }
        for (const VerifiedDevice& device : resolved->devices) {
            roster.append(RosterMember{member, device.deviceID});
            if (device.deviceID != identity.deviceID)
                targets.append(device);
        }
    }
    // Reached, for example, when this device is the sole one in the group, or when no other
    // member's directory could be had.
    if (targets.isEmpty())
        throw SessionError::noVerifiedDevice(identity.userID);

    // A chain without an epoch counts as epoch 0. The options are made from the same roster as the
    // targets, so what the message states matches whom it is sent to.
    const std::uint32_t epoch = chain.state.epoch.value_or(0);
    co_return co_await send(std::move(payload), conversationID, targets,
                            groupSendOptions(messageClass, push, epoch, roster, std::move(existing)));
}

QCoro::Task<void> ChatSession::recordGroupNotices(ConversationID conversationID, std::optional<std::uint32_t> upTo,
                                                  std::optional<QString> name)
{
    // No upper epoch means there is nothing to record, and that is settled before the identity is
    // required.
    if (!upTo)
        co_return;
    if (!m_identity)
        throw SessionError::notRegistered();

    QList<GroupOp> ops;
    for (const GroupOpRecord& record : m_store.fetchGroupOps(conversationID)) {
        // Operations past the limit stay out: with upTo 3 and records 0 to 5, those from 0 to 3
        // are used. A record that does not decode throws to the caller here, unlike in
        // groupChainState.
        if (record.epoch <= qint64(*upTo))
            ops.append(GroupOp::decode(record.bytes));
    }
    // The stored title stands in when the caller gives no name; without a stored conversation the
    // name stays empty.
    if (!name) {
        if (const std::optional<ConversationRecord> conversation = m_store.fetchConversation(conversationID))
            name = conversation->title;
    }

    // Becomes true if at least one notice was newly inserted. In the loop the insert stands to the
    // left of the ||, so it runs for every notice; with the operands swapped, the first success
    // would skip all the rest.
    bool stored = false;
    // An operation's time is its actor's clock; as for a message, it is not dated after we learnt of it.
    for (const GroupNoticeBuilder::TimedNotice& entry : GroupNoticeBuilder::build(ops, m_identity->userID, name))
        stored = m_store.insertLocalGroupNotice(entry.notice, conversationID, std::min(entry.at, now())) || stored;
    if (stored)
        Q_EMIT storeChanged();
}

// The members come from the caller and need not match the state. They are read from a QSet, so the
// rows have no particular order.
std::vector<GroupMemberRecord> ChatSession::groupMemberRecords(const QSet<UserID>& members,
                                                               const ConversationID& conversationID,
                                                               const GroupChain::State& state)
{
    std::vector<GroupMemberRecord> records;
    records.reserve(static_cast<std::size_t>(members.size()));
    for (const UserID& member : members) {
        GroupMemberRecord record;
        record.convID = conversationID;
        record.userID = member;
        // A member for whom the state knows no joining epoch is recorded with 0.
        record.joinedEpoch = state.joinedEpoch.value(member, 0);
        record.isAdmin = state.isAdmin(member);
        records.push_back(std::move(record));
    }
    return records;
}

} // namespace tessarin

// Changing a group: each change is one signed operation on the chain's head, posted to the
// server; the name goes to the members in a groupMeta message. Recalls and forwarded texts into
// a group live here too.

#include "TessarinKit/Messaging/GroupService.h"

#include "Platform/Logging/LogCategories.h"
#include "TessarinCore/Connection/OperationCancelled.h"
#include "TessarinKit/API/APIClient.h"
#include "TessarinKit/API/GroupOpRejection.h"
#include "TessarinKit/Messaging/ExpiredTokenRetry.h"
#include "TessarinKit/Session/ChatSession.h"
#include "TessarinStorage/ChatStore/ChatStore.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QPointer>

#include <algorithm>

namespace tessarin {

namespace {

using Type = Proto::GroupOpType;

// Counts the first post too.
constexpr int maxPosts = 3;
constexpr int maxDefaultNames = 4; // besides the own name
// Compared with the full member count, the own user included.
constexpr int countedFrom = 6;

// The own key for every author: the check is about our own new operation.
GroupChain::SigningKeyLookup ownKey(const crypto::Ed25519PublicKey& key)
{
    // Suits GroupChain::apply() on one own operation; replaying a chain with it would check other
    // authors against the wrong key.
    return [key](const UserID&) -> std::optional<crypto::Ed25519PublicKey> { return key; };
}

MessagePayload groupMetaPayload(const QString& name)
{
    MessagePayload payload;
    payload.t = MessagePayload::Kind::groupMeta;
    payload.name = name;
    return payload;
}

QDateTime timeOf(qint64 millis)
{
    return QDateTime::fromMSecsSinceEpoch(millis, Qt::UTC);
}

GroupOpRecord storedOpRecord(const GroupOp& op, qint64 at)
{
    return GroupOpRecord{op.convID, qint64(op.epoch), op.serialized(), at};
}

} // namespace

QCoro::Task<GroupChain::State> GroupService::signAndPostGroupOp(GroupOp op, ConversationID conversationID,
                                                                GroupChain::State state)
{
    const std::optional<LocalIdentity> identity = m_session.currentIdentity();
    if (!identity)
        throw SessionError::notRegistered();
    // Signing comes first because both the local check and the serialized bytes need the
    // signature. The operation was passed by value, so the caller's copy stays unsigned.
    op.sign(identity->ikSig);
    // Nothing that breaks the chain's rules leaves this device.
    const GroupChain::State next = GroupChain::apply(state, op, ownKey(identity->ikSig.publicKey()));
    // Serialized once, so a retry after a login sends the very same signed operation.
    const QByteArray bytes = op.serialized();

    QPointer<GroupService> self(this);
    ExpiredTokenRetry retry(m_session);
    try {
        const QCoro::Task<void> posting = m_api.appendGroupOp(conversationID, op.epoch, bytes);
        co_await posting;
    } catch (...) {
        retry.failed();
    }
    if (retry.needed()) {
        // Rethrows a failure other than an expired token unchanged; that is how a GroupOpRejection
        // reaches tryAppendGroupOp().
        co_await retry.recover();
        const QCoro::Task<void> again = m_api.appendGroupOp(conversationID, op.epoch, bytes);
        co_await again;
    }
    // The server has accepted the operation by now; this exception does not take it back.
    if (!self)
        throw OperationCancelled();
    // Saved only after the server accepted it. Were a refused operation with epoch 5 stored,
    // groupChainState() would ask from 6 on and miss the operation the server holds at 5.
    m_store.saveGroupOp(storedOpRecord(op, now()));
    co_return next;
}

QCoro::Task<GroupChain::State> GroupService::postOwnOp(ConversationID conversationID, GroupChain::State state,
                                                       Proto::GroupOpType type, QByteArray payload)
{
    const std::optional<LocalIdentity> identity = m_session.currentIdentity();
    if (!identity)
        throw SessionError::notRegistered();
    QPointer<GroupService> self(this);
    // The operation is built to follow this state, so the state has to be the group's current head
    // or the server refuses the post.
    const GroupOp op = GroupOp::after(state, identity->userID, type, payload, timeOf(now()));
    const QCoro::Task<GroupChain::State> posting = signAndPostGroupOp(op, conversationID, state);
    const GroupChain::State next = co_await posting;
    // The operation is already posted and stored, so the state is returned as a success; only the
    // mirroring is left out.
    if (!self)
        co_return next;
    const QCoro::Task<void> applying = applyGroupState(next, conversationID);
    co_await applying;
    co_return next;
}

QCoro::Task<ConversationID> GroupService::createGroup(QString name, QList<UserID> members)
{
    const std::optional<LocalIdentity> identity = m_session.currentIdentity();
    if (!identity)
        throw SessionError::notRegistered();
    const UserID me = identity->userID;
    // The identifier is chosen on this device, before the server has heard of the group.
    const ConversationID conversationID = ConversationID::random();
    QPointer<GroupService> self(this);

    // The creator is a member by creating; the others as given.
    QList<UserID> initial;
    // Only the own ID is filtered out: me, A, B becomes A, B. Repeated users are passed on as
    // given.
    for (const UserID& member : members) {
        if (member != me)
            initial.append(member);
    }
    const GroupChain::State empty(conversationID);
    // Creating and naming are two operations, each posted directly on the state in hand. They
    // bypass the refresh and rebuild of appendGroupOp(), so a refusal reaches the caller as an
    // exception.
    const QCoro::Task<GroupChain::State> creating =
        postOwnOp(conversationID, empty, Type::create, GroupOp::encodeMembers(initial));
    const GroupChain::State created = co_await creating;
    if (!self)
        co_return conversationID;

    // Uses the members of the state after creation, not the argument, so the count in a default
    // name includes the creator.
    const QString groupName = name.isEmpty() ? defaultGroupName(created.members, me) : name;
    const QCoro::Task<GroupChain::State> naming =
        postOwnOp(conversationID, created, Type::setName, GroupChain::hashName(groupName));
    co_await naming;
    if (!self)
        co_return conversationID;

    // The chain holds only the hash of the name, so the readable title has to be written here.
    if (std::optional<ConversationRecord> conversation = m_store.fetchConversation(conversationID)) {
        conversation->title = groupName;
        m_store.saveConversation(*conversation);
    }
    const QCoro::Task<void> announcing = sendGroupMeta(conversationID, groupName);
    co_await announcing;
    co_return conversationID;
}

QCoro::Task<bool> GroupService::tryAppendGroupOp(ConversationID conversationID, Proto::GroupOpType type,
                                                 QByteArray payload)
{
    const std::optional<LocalIdentity> identity = m_session.currentIdentity();
    if (!identity)
        throw SessionError::notRegistered();
    QPointer<GroupService> self(this);
    const QCoro::Task<GroupChain::ReplayResult> refreshing = groupChainState(conversationID);
    const GroupChain::ReplayResult chain = co_await refreshing;
    if (!self)
        throw OperationCancelled();
    // An operation built on a broken chain would rest on a head that did not verify.
    if (chain.brokenAt)
        throw SessionError::groupChainBroken(conversationID, chain.reason.value_or(QCoreApplication::translate("GroupService", "链校验失败")));
    if (!chain.state.isMember(identity->userID))
        throw SessionError::notGroupMember(conversationID);

    // Only a refusal by the server turns into false and so into another attempt. Other failures,
    // such as a broken local rule or a cancelled session, leave as exceptions and end
    // appendGroupOp().
    bool refused = false;
    try {
        const QCoro::Task<GroupChain::State> posting = postOwnOp(conversationID, chain.state, type, payload);
        co_await posting;
    } catch (const APIClient::GroupOpRejection&) {
        refused = true;
    }
    co_return !refused;
}

QCoro::Task<void> GroupService::appendGroupOp(ConversationID conversationID, Proto::GroupOpType type,
                                              QByteArray payload)
{
    if (!m_session.currentIdentity())
        throw SessionError::notRegistered();
    QPointer<GroupService> self(this);
    // Someone else appended first: rebuild on the new head at once, without waiting.
    for (int attempt = 1;; ++attempt) {
        // Each attempt refreshes the chain first. If ours was built on epoch 7 and someone else
        // took the next place, the next attempt fetches theirs and builds ours after it. The
        // membership check is repeated on that new state too.
        const QCoro::Task<bool> appending = tryAppendGroupOp(conversationID, type, payload);
        const bool appended = co_await appending;
        // Tested before the log and the next attempt, since a service that is gone must not be
        // called again.
        if (appended || !self)
            co_return;
        qCInfo(log::session).noquote() << QString::fromUtf8("群操作撞上并发，重试第 %1 次").arg(attempt);
        // The third refusal throws, so there is no fourth post.
        if (attempt == maxPosts)
            throw SessionError::groupChainBroken(conversationID,
                                                 QCoreApplication::translate("GroupService", "反复与他人的群操作冲突，请稍后再试"));
    }
}

QCoro::Task<void> GroupService::addGroupMembers(QList<UserID> users, ConversationID conversationID)
{
    QPointer<GroupService> self(this);
    const QCoro::Task<void> appending = appendGroupOp(conversationID, Type::addMember, GroupOp::encodeMembers(users));
    co_await appending;
    if (!self)
        co_return;
    // The new members learn the name from the members' announcement; receivers ignore an empty one.
    const std::optional<ConversationRecord> conversation = m_store.fetchConversation(conversationID);
    const QString name = conversation ? conversation->title.value_or(QString()) : QString();
    // Sent after the append, when applyGroupState() has already written the member rows with the
    // new users in them.
    const QCoro::Task<void> announcing = sendGroupMeta(conversationID, name);
    co_await announcing;
}

QCoro::Task<void> GroupService::removeGroupMembers(QList<UserID> users, ConversationID conversationID)
{
    // The users share one signed operation, so they are removed together or not at all.
    const QCoro::Task<void> appending =
        appendGroupOp(conversationID, Type::removeMember, GroupOp::encodeMembers(users));
    co_await appending;
}

QCoro::Task<void> GroupService::setGroupAdmin(UserID user, bool isAdmin, ConversationID conversationID)
{
    // The payload is a member list even for a single user.
    const QList<UserID> target{user};
    const QCoro::Task<void> appending = appendGroupOp(conversationID, isAdmin ? Type::setAdmin : Type::unsetAdmin,
                                                      GroupOp::encodeMembers(target));
    co_await appending;
}

QCoro::Task<void> GroupService::renameGroup(ConversationID conversationID, QString name)
{
    QPointer<GroupService> self(this);
    // The chain gets only the hash; the name itself travels in the groupMeta message below. The
    // title is changed after the append, so a refused rename leaves the old one.
    const QCoro::Task<void> appending = appendGroupOp(conversationID, Type::setName, GroupChain::hashName(name));
    co_await appending;
    if (!self)
        co_return;
    if (std::optional<ConversationRecord> conversation = m_store.fetchConversation(conversationID)) {
        conversation->title = name;
        m_store.saveConversation(*conversation);
    }
    // The rename notice can name the group only now that the name is known here.
    const QCoro::Task<GroupChain::ReplayResult> replaying = m_session.groupChainState(conversationID);
    const GroupChain::ReplayResult replayed = co_await replaying;
    if (!self)
        co_return;
    // applyGroupState() has already recorded notices for this operation, but without a name; this
    // call supplies it.
    const QCoro::Task<void> recording = m_session.recordGroupNotices(conversationID, replayed.state.epoch, name);
    co_await recording;
    if (!self)
        co_return;
    const QCoro::Task<void> announcing = sendGroupMeta(conversationID, name);
    co_await announcing;
}

QCoro::Task<void> GroupService::leaveGroup(ConversationID conversationID)
{
    // No payload is needed, because postOwnOp() makes the own user the author. Once the new state
    // lacks that user, applyGroupState() no longer posts the member list.
    const QCoro::Task<void> appending = appendGroupOp(conversationID, Type::leave, QByteArray());
    co_await appending;
}

// Call this after the setName operation is on the chain: receivers check the name against the
// hashes there in receiveGroupMeta() and ignore one they cannot match.
QCoro::Task<void> GroupService::sendGroupMeta(ConversationID conversationID, QString name)
{
    try {
        const QCoro::Task<MessageID> sending = m_session.sendToGroup(groupMetaPayload(name), conversationID,
                                                                     Proto::MessageClass::persistent, false);
        co_await sending;
    } catch (...) {
        // Members learn the name with the next announcement.
    }
}

QString GroupService::defaultGroupName(const QSet<UserID>& members, const UserID& me) const
{
    QList<UserID> sorted(members.cbegin(), members.cend());
    // A QSet has no fixed iteration order; sorting by ID makes the same members give the same
    // selection and order of names.
    std::sort(sorted.begin(), sorted.end(), [](const UserID& a, const UserID& b) { return a.hex() < b.hex(); });
    QStringList names;
    for (const UserID& member : sorted) {
        if (member == me)
            continue;
        // Tested after the own user is skipped, so that user does not use up one of the four
        // places.
        if (names.size() == maxDefaultNames)
            break;
        std::optional<ContactRecord> contact;
        try {
            contact = m_store.fetchContact(member);
        } catch (const std::exception&) {
        }
        // A failed lookup counts as an unknown contact, so the member still appears, under a short
        // ID.
        names.append(contact ? contact->displayName() : member.shortHex());
    }
    try {
        // The own name is added last but placed first. Without a readable account the name lists
        // the others only.
        if (const std::optional<AccountRecord> account = m_store.loadAccount())
            names.prepend(account->username);
    } catch (const std::exception&) {
    }
    QString joined = names.join(QString::fromUtf8("、"));
    // Five members give five names and no count. Six give the own name, four others and 等6人; the
    // number is the whole group, not the members left out.
    if (members.size() >= countedFrom)
        joined += QString::fromUtf8("等%1人").arg(members.size());
    return joined;
}

QCoro::Task<MessageID> GroupService::recallInGroup(MessageID messageID, ConversationID conversationID)
{
    QPointer<GroupService> self(this);
    // The check runs before anything is sent, so a message that fails it causes no recall message.
    const QCoro::Task<void> checking = m_session.checkRecallable(messageID);
    co_await checking;
    const QCoro::Task<MessageID> sending = m_session.sendToGroup(MessagePayload::recall(messageID), conversationID,
                                                                 Proto::MessageClass::persistent, false);
    const MessageID recall = co_await sending;
    if (!self)
        co_return recall;
    // Applied here only after the recall was sent; if sending fails, the message stays as it was
    // on this device.
    m_session.applyRecall(messageID, conversationID);
    co_return recall;
}

QCoro::Task<MessageID> GroupService::sendGroupText(ConversationID conversationID, QString text,
                                                   std::optional<MessagePayload::Quote> quote,
                                                   std::optional<QStringList> mentions)
{
    const MessagePayload payload = MessagePayload::text(text, quote, mentions);
    // A failure to send goes to the caller, unlike in sendGroupMeta().
    const QCoro::Task<MessageID> sending =
        m_session.sendToGroup(payload, conversationID, Proto::MessageClass::persistent, true);
    co_return co_await sending;
}

} // namespace tessarin

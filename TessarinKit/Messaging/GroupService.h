#pragma once

#include "TessarinCore/Crypto/GroupChain.h"
#include "TessarinCore/Crypto/GroupOp.h"
#include "TessarinCore/Identifiers/TypedID.h"
#include "TessarinCore/Protocol/MessageHeader.h"
#include "TessarinKit/Payload/MessagePayload.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QStringList>

#include <memory>
#include <optional>

namespace tessarin {

class APIClient;
class ChatSession;
class ChatStore;
class SessionClock;

// Group conversations. Reading side (GroupChainSync.cpp): a group's chain as the server holds
// it, brought into this device's store: new operations are fetched above the highest stored
// epoch and each is verified on top of the stored chain (signature, hash link, epoch, the
// author's rights) before it is stored, so one bad operation from the server is refused instead
// of breaking the group here. The replayed state is mirrored into the store (conversation,
// member rows, group epoch, notices). Also the catch-up that a received group message triggers
// and the group names that groupMeta messages carry.
// Changing side (GroupOperations.cpp): creating a group and every later change as one signed
// operation posted on the server's head, rebuilt on the new head when someone else appended
// first (three posts at most); the group name announced to the members; recalls and forwarded
// texts sent into a group.
// Owned by the session (session.groups()).
class GroupService : public QObject {
    Q_OBJECT
public:
    // The summary of one group for the application model.
    struct GroupView {
        ConversationID convID;
        GroupChain::State state;
        bool isHealthy = true;
        std::optional<QString> brokenReason;
        std::optional<QString> name; // absent when the conversation is not stored
    };

    GroupService(ChatSession& session, APIClient& api, ChatStore& store, std::shared_ptr<SessionClock> clock,
                   QObject* parent = nullptr);

    // Fetches, verifies and stores the new operations, replays and mirrors the state.
    QCoro::Task<GroupChain::ReplayResult> groupChainState(ConversationID conversationID);
    QCoro::Task<void> applyGroupState(GroupChain::State state, ConversationID conversationID);
    QCoro::Task<GroupView> groupView(ConversationID conversationID);
    // True when the header carries a 4-byte group epoch; refreshes when it is newer than the
    // stored one. Never throws.
    QCoro::Task<bool> syncGroupIfBehind(MessageHeader header);
    // Takes a group name when a setName operation of the verified chain carries its hash.
    QCoro::Task<void> receiveGroupMeta(MessagePayload payload, ConversationID conversationID);

    // Creating and changing groups. Failures: SessionError (notRegistered, notGroupMember,
    // groupChainBroken), GroupChain::ChainError of the local check, API and store errors.
    // An empty name gives the default name of the members. Returns the new conversation.
    QCoro::Task<ConversationID> createGroup(QString name, QList<UserID> members);
    // Refreshes the chain, builds the operation on its head, signs and posts it; a post that the
    // server refuses because the head moved is rebuilt on the new head, three posts in all.
    QCoro::Task<void> appendGroupOp(ConversationID conversationID, Proto::GroupOpType type, QByteArray payload);
    // Signs the operation, checks it on `state`, posts and stores it; returns the state after it.
    QCoro::Task<GroupChain::State> signAndPostGroupOp(GroupOp op, ConversationID conversationID,
                                                      GroupChain::State state);
    QCoro::Task<void> addGroupMembers(QList<UserID> users, ConversationID conversationID);
    QCoro::Task<void> removeGroupMembers(QList<UserID> users, ConversationID conversationID);
    QCoro::Task<void> setGroupAdmin(UserID user, bool isAdmin, ConversationID conversationID);
    QCoro::Task<void> renameGroup(ConversationID conversationID, QString name);
    QCoro::Task<void> leaveGroup(ConversationID conversationID);
    // Announces the name to the members; never fails.
    QCoro::Task<void> sendGroupMeta(ConversationID conversationID, QString name);
    // Up to five names (the own first) joined by "、", with "等N人" from six members on.
    QString defaultGroupName(const QSet<UserID>& members, const UserID& me) const;
    QCoro::Task<MessageID> recallInGroup(MessageID messageID, ConversationID conversationID);
    QCoro::Task<MessageID> sendGroupText(ConversationID conversationID, QString text,
                                         std::optional<MessagePayload::Quote> quote = std::nullopt,
                                         std::optional<QStringList> mentions = std::nullopt);

private:
    qint64 now() const;
    // Builds the own operation on `state`, posts it and mirrors the state after it.
    QCoro::Task<GroupChain::State> postOwnOp(ConversationID conversationID, GroupChain::State state,
                                             Proto::GroupOpType type, QByteArray payload);
    // One refresh, build and post; false when the server refused the post because its head moved.
    QCoro::Task<bool> tryAppendGroupOp(ConversationID conversationID, Proto::GroupOpType type, QByteArray payload);

    ChatSession& m_session;
    APIClient& m_api;
    ChatStore& m_store;
    std::shared_ptr<SessionClock> m_clock;
};

} // namespace tessarin

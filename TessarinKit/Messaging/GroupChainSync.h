#pragma once

#include "TessarinCore/Crypto/GroupChain.h"
#include "TessarinCore/Crypto/GroupOp.h"
#include "TessarinCore/Identifiers/TypedID.h"
#include "TessarinCore/Protocol/MessageHeader.h"
#include "TessarinKit/Payload/MessagePayload.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>

#include <memory>
#include <optional>

namespace tessarin {

class APIClient;
class ChatSession;
class ChatStore;
class SessionClock;

// A group's chain as the server holds it, brought into this device's store: new operations
// are fetched above the highest stored epoch and each is verified on top of the stored chain
// (signature, hash link, epoch, the author's rights) before it is stored, so one bad operation
// from the server is refused instead of breaking the group here. The replayed state is mirrored
// into the store (conversation, member rows, group epoch, notices). Also the catch-up that a
// received group message triggers and the group names that groupMeta messages carry.
// Owned by the session (session.groups()).
class GroupChainSync : public QObject {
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

    GroupChainSync(ChatSession& session, APIClient& api, ChatStore& store, std::shared_ptr<SessionClock> clock,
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

private:
    qint64 now() const;

    ChatSession& m_session;
    APIClient& m_api;
    ChatStore& m_store;
    std::shared_ptr<SessionClock> m_clock;
};

} // namespace tessarin

// Received messages: checked in one read, stored with their conversation, many in one transaction.
#include "TessarinStorage/ChatStore/ChatStore.h"

#include "TessarinStorage/ChatStore/ChatStoreAccess.h"

namespace tessarin {

namespace {

void ensureConversationRow(Connection& db, const ConversationID& convID, ConversationKind kind,
                           const std::optional<UserID>& peer, qint64 now)
{
    const std::optional<std::optional<UserID>> existingPeer = db.fetchOne(
        "SELECT peerUserID FROM conversation WHERE convID = ?",
        [](const Statement& s) { return s.get<std::optional<UserID>>(0); }, convID);
    if (!existingPeer) {
        saveRecord(db, ConversationRecord::make(convID, kind, peer, now));
        return;
    }
    if (kind == ConversationKind::direct && peer && *existingPeer != peer)
        db.execute("UPDATE conversation SET peerUserID = ? WHERE convID = ?", peer, convID);
}

IncomingMessage::Outcome storeIncoming(Connection& db, const IncomingMessage& message)
{
    using Kind = IncomingMessage::Outcome::Kind;
    // The same message delivered twice close together (twice in one batch, or on two
    // connections) is stored and counted once.
    if (db.fetchValue<qint64>("SELECT 1 FROM message WHERE msgID = ?", message.record.msgID))
        return {Kind::duplicate, nullptr};
    ensureConversationRow(db, message.record.convID, message.conversationKind, message.peer, message.record.receivedAt);
    const bool stored = storeMessageRow(db, message.record, message.countsUnread, message.preview);
    return {stored ? Kind::stored : Kind::cleared, nullptr};
}

} // namespace

void ChatStore::ensureConversation(const ConversationID& convID, ConversationKind kind,
                                   const std::optional<UserID>& peer, qint64 now)
{
    write([&](Connection& db) { ensureConversationRow(db, convID, kind, peer, now); });
}

std::vector<IncomingMessage::Outcome> ChatStore::insertIncomingMessages(const std::vector<IncomingMessage>& messages)
{
    std::vector<IncomingMessage::Outcome> outcomes;
    outcomes.reserve(messages.size());
    if (messages.size() > 1) {
        try {
            write([&](Connection& db) {
                for (const IncomingMessage& message : messages)
                    outcomes.push_back(storeIncoming(db, message));
            });
            return outcomes;
        } catch (const std::exception&) {
            // Nothing of the batch was committed; each message is tried alone below, so one
            // that cannot be stored fails without taking the others with it.
            outcomes.clear();
        }
    }
    for (const IncomingMessage& message : messages) {
        try {
            outcomes.push_back(write([&](Connection& db) { return storeIncoming(db, message); }));
        } catch (const std::exception&) {
            outcomes.push_back({IncomingMessage::Outcome::Kind::failed, std::current_exception()});
        }
    }
    return outcomes;
}

ReceiveChecks ChatStore::fetchReceiveChecks(const UserID& sender, const DeviceID& senderDevice,
                                            const MessageID& messageID, const ConversationID& conversationID,
                                            qint64 envelopeID) const
{
    return read([&](Connection& db) {
        ReceiveChecks checks;
        checks.sender = fetchRecordByKey<ContactRecord>(db, sender);
        checks.senderDeviceListed =
            db.fetchValue<qint64>("SELECT 1 FROM peerDevice WHERE deviceID = ? AND userID = ?", senderDevice, sender)
                .has_value();
        checks.messageStored = db.fetchValue<qint64>("SELECT 1 FROM message WHERE msgID = ?", messageID).has_value();
        if (envelopeID >= 1)
            checks.envelopeCleared =
                db.fetchValue<qint64>("SELECT clearedThroughEnvID FROM conversation WHERE convID = ?", conversationID)
                    .value_or(0)
                >= envelopeID;
        return checks;
    });
}

} // namespace tessarin

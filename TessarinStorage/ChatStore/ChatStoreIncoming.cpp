// Received messages: checked in one read, stored with their conversation, many in one transaction.
#include "TessarinStorage/ChatStore/ChatStore.h"

#include "TessarinStorage/ChatStore/ChatStoreAccess.h"

#include <QSet>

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

bool isStored(Connection& db, const MessageID& msgID)
{
    return db.fetchValue<qint64>("SELECT 1 FROM message WHERE msgID = ?", msgID).has_value();
}

IncomingMessage::Outcome storeIncoming(Connection& db, const IncomingMessage& message)
{
    using Kind = IncomingMessage::Outcome::Kind;
    // The same message delivered twice close together (twice in one batch, or on two
    // connections) is stored and counted once.
    if (isStored(db, message.record.msgID))
        return {Kind::duplicate, nullptr};
    ensureConversationRow(db, message.record.convID, message.conversationKind, message.peer, message.record.receivedAt);
    const bool stored = storeMessageRow(db, message.record, message.countsUnread, message.preview);
    return {stored ? Kind::stored : Kind::cleared, nullptr};
}

// As storeIncoming for each message, with the message rows written last, in a few statements:
// a statement per row would have the full-text indexes write out once per message.
std::vector<IncomingMessage::Outcome> storeIncomingTogether(Connection& db, const std::vector<IncomingMessage>& messages)
{
    using Kind = IncomingMessage::Outcome::Kind;
    std::vector<IncomingMessage::Outcome> outcomes;
    outcomes.reserve(messages.size());
    std::vector<const MessageRecord*> rows;
    rows.reserve(messages.size());
    QSet<MessageID> taken;
    for (const IncomingMessage& message : messages) {
        const MessageRecord& record = message.record;
        if (taken.contains(record.msgID) || isStored(db, record.msgID)) {
            outcomes.push_back({Kind::duplicate, nullptr});
            continue;
        }
        ensureConversationRow(db, record.convID, message.conversationKind, message.peer, record.receivedAt);
        if (!conversationTakesMessage(db, record, message.countsUnread, message.preview)) {
            outcomes.push_back({Kind::cleared, nullptr});
            continue;
        }
        taken.insert(record.msgID);
        rows.push_back(&record);
        outcomes.push_back({Kind::stored, nullptr});
    }
    // None of the rows is stored yet (checked above, in this transaction): plain inserts.
    insertRecords(db, rows);
    return outcomes;
}

} // namespace

void ChatStore::ensureConversation(const ConversationID& convID, ConversationKind kind,
                                   const std::optional<UserID>& peer, qint64 now)
{
    write([&](Connection& db) { ensureConversationRow(db, convID, kind, peer, now); });
}

std::vector<IncomingMessage::Outcome> ChatStore::insertIncomingMessages(const std::vector<IncomingMessage>& messages)
{
    if (messages.size() > 1) {
        try {
            return write([&](Connection& db) { return storeIncomingTogether(db, messages); });
        } catch (const std::exception&) {
            // Nothing of the batch was committed; each message is tried alone below, so one
            // that cannot be stored fails without taking the others with it.
        }
    }
    std::vector<IncomingMessage::Outcome> outcomes;
    outcomes.reserve(messages.size());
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

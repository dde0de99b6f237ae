// An outgoing message's way through the durable outbox: stored pending at once, its envelope
// queued, failed messages put back for a retry, and pending ones without an envelope failed
// when a session starts.
#include "TessarinStorage/ChatStore/ChatStoreAccess.h"
#include "TessarinStorage/ChatStore/FileNotFoundError.h"
#include "TessarinCore/Connection/OperationCancelled.h"

namespace tessarin {

void ChatStore::insertOutgoingMessage(const MessageRecord& message, const QString& preview)
{
    write([&](Connection& connection) {
        if (!fetchRecordByKey<ConversationRecord>(connection, message.convID))
            throw FileNotFoundError();
        insertRecord(connection, message);
        connection.execute("UPDATE conversation SET lastActivityAt = MAX(lastActivityAt, ?),\n"
                           "    lastPreview = ?, draft = NULL WHERE convID = ?",
                           message.sentAt, preview, message.convID);
    });
}

void ChatStore::enqueueOutbox(const OutboxRecord& entry)
{
    write([&](Connection& connection) {
        const auto message = fetchRecordByKey<MessageRecord>(connection, entry.msgID);
        if (!message || !message->outgoing || message->convID != entry.convID || message->recalled)
            throw OperationCancelled();
        insertRecord(connection, entry);
        connection.execute("UPDATE message SET state = ? WHERE msgID = ?", MessageState::pending, entry.msgID);
    });
}

std::optional<OutboxRecord> ChatStore::outboxEntry(const MessageID& messageID) const
{
    return read([&](Connection& connection) { return fetchRecordByKey<OutboxRecord>(connection, messageID); });
}

void ChatStore::resetFailedMessage(const MessageID& messageID)
{
    write([&](Connection& connection) {
        connection.execute("UPDATE message SET state = ? WHERE msgID = ? AND state = ?", MessageState::pending,
                           messageID, MessageState::failed);
    });
}

void ChatStore::failStalePendingMessages()
{
    // Literal states: only then can the planner use the partial index on pending outgoing rows.
    static_assert(MessageState::pending == MessageState(0) && MessageState::failed == MessageState(3));
    write([](Connection& connection) {
        connection.execute("UPDATE message SET state = 3 WHERE outgoing = 1 AND state = 0\n"
                           "AND NOT EXISTS (SELECT 1 FROM outbox WHERE outbox.msgID = message.msgID)");
    });
}

} // namespace tessarin

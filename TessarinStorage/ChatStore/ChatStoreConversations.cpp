// Conversations: the rows of the conversation list.
#include "TessarinStorage/ChatStore/ChatStore.h"

#include "TessarinStorage/ChatStore/ChatStoreAccess.h"

namespace tessarin {

namespace {
// Reads and updates the rows behind the conversation list. One query, pinned rows first and then
// the latest activity, serves both the single fetch and the observation, so the two agree on the
// order. saveConversation takes a whole record, while the other writers touch just their own
// columns of the row named by convID and change nothing if there is no such row.
std::vector<ConversationRecord> allConversations(Connection& db)
{
    return fetchRecords<ConversationRecord>(db, "ORDER BY pinned DESC, lastActivityAt DESC");
}
} // namespace

void ChatStore::saveConversation(const ConversationRecord& record)
{
    write([&](Connection& db) { saveRecord(db, record); });
}

void ChatStore::setConversationPeer(const ConversationID& convID, const std::optional<UserID>& peerUserID)
{
    write([&](Connection& db) {
        db.execute("UPDATE conversation SET peerUserID = ? WHERE convID = ?", peerUserID, convID);
    });
}

std::optional<ConversationRecord> ChatStore::fetchConversation(const ConversationID& convID) const
{
    return read([&](Connection& db) { return fetchRecordByKey<ConversationRecord>(db, convID); });
}

std::vector<ConversationRecord> ChatStore::fetchConversations() const { return read(allConversations); }

std::unique_ptr<ValueObservation<std::vector<ConversationRecord>>> ChatStore::observeConversations() const
{
    return observe<std::vector<ConversationRecord>>({"conversation"}, allConversations);
}

void ChatStore::setConversationPinned(const ConversationID& convID, bool pinned)
{
    write([&](Connection& db) { db.execute("UPDATE conversation SET pinned = ? WHERE convID = ?", pinned, convID); });
}

void ChatStore::setConversationMuted(const ConversationID& convID, bool muted)
{
    write([&](Connection& db) { db.execute("UPDATE conversation SET muted = ? WHERE convID = ?", muted, convID); });
}

void ChatStore::setConversationDraft(const ConversationID& convID, const std::optional<QString>& draft)
{
    // An empty draft is stored as no draft, so readers have one case to test. A draft of spaces
    // alone is kept.
    const std::optional<QString> stored = draft && !draft->isEmpty() ? draft : std::nullopt;
    write([&](Connection& db) { db.execute("UPDATE conversation SET draft = ? WHERE convID = ?", stored, convID); });
}

void ChatStore::markConversationRead(const ConversationID& convID, qint64 throughEnvID)
{
    write([&](Connection& db) {
        // The watermark only moves forward: with 40 stored, a call with 35 keeps 40, yet
        // unreadCount still drops to 0.
        db.execute("UPDATE conversation\nSET unreadCount = 0,\nreadWatermark = MAX(readWatermark, ?)\nWHERE convID = ?",
                   throughEnvID, convID);
    });
}

} // namespace tessarin

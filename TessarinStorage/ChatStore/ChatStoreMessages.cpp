// Messages, their search, and the outbox of sealed envelopes still to send.
#include "TessarinStorage/ChatStore/ChatStore.h"

#include "TessarinStorage/ChatStore/ChatStoreAccess.h"
#include "TessarinStorage/ChatStore/ShortTextIndex.h"
#include "TessarinStorage/ChatStore/TextSearch.h"

#include <algorithm>

namespace tessarin {

namespace {

std::vector<MessageRecord> newestMessages(Connection& db, const ConversationID& convID, std::optional<qint64> before,
                                          int limit)
{
    if (before)
        return fetchRecords<MessageRecord>(db, "convID = ? AND sentAt < ? ORDER BY sentAt DESC, msgID DESC LIMIT ?",
                                           convID, *before, rowLimit(limit));
    return fetchRecords<MessageRecord>(db, "convID = ? ORDER BY sentAt DESC, msgID DESC LIMIT ?", convID,
                                       rowLimit(limit));
}

// How many of the newest messages a short text is first looked for in.
constexpr int kRecentSearchWindow = 20'000;

// Without the short-text index (an older file still being indexed) every body is compared. Most
// texts find their hits among the newest messages: the search index walks those newest first and
// stops at the limit. Only a text with fewer hits there reads the whole table, in file order:
// walking all of the index backwards would read its pages scattered over the file, far slower
// when not cached.
std::vector<MessageRecord> bodiesContaining(Connection& db, const QString& text, const QString& pattern, int limit)
{
    if (std::optional<std::vector<MessageRecord>> indexed = shortTextIndex::search(db, text, pattern, limit))
        return std::move(*indexed);
    const std::optional<qint64> windowStart =
        db.fetchValue<qint64>("SELECT sentAt FROM message WHERE recalled = 0 ORDER BY sentAt DESC LIMIT 1 OFFSET ?",
                              kRecentSearchWindow - 1);
    if (windowStart) {
        // Every message outside the window is older than every one inside it, ties included.
        std::vector<MessageRecord> recent =
            db.fetchAll("SELECT * FROM message\n"
                        "WHERE sentAt >= ? AND body LIKE ? ESCAPE '\\' AND recalled = 0\n"
                        "ORDER BY sentAt DESC\n"
                        "LIMIT ?",
                        &readRecord<MessageRecord>, *windowStart, pattern, limit);
        if (recent.size() >= std::size_t(limit))
            return recent;
    }
    return db.fetchAll("SELECT * FROM message NOT INDEXED\n"
                       "WHERE body LIKE ? ESCAPE '\\' AND recalled = 0\n"
                       "ORDER BY sentAt DESC\n"
                       "LIMIT ?",
                       &readRecord<MessageRecord>, pattern, limit);
}

void markFailedUnlessAccepted(Connection& db, const MessageID& msgID)
{
    db.execute("UPDATE message SET state = ? WHERE msgID = ? AND state != ? AND state != ?", code(MessageState::failed),
               msgID, code(MessageState::sent), code(MessageState::delivered));
}

} // namespace

bool conversationTakesMessage(Connection& db, const MessageRecord& record, bool incrementUnread,
                              const std::optional<QString>& preview)
{
    if (record.envID && *record.envID >= 1) {
        const auto cleared = db.fetchValue<qint64>("SELECT clearedThroughEnvID FROM conversation WHERE convID = ?",
                                                   record.convID);
        if (cleared && *cleared >= *record.envID)
            return false;
    }
    db.execute("UPDATE conversation\n"
               "SET lastActivityAt = MAX(lastActivityAt, ?),\n"
               "lastPreview = COALESCE(?, lastPreview),\n"
               "unreadCount = unreadCount + ?\n"
               "WHERE convID = ?",
               record.sentAt, preview, incrementUnread ? 1 : 0, record.convID);
    return true;
}

bool storeMessageRow(Connection& db, const MessageRecord& record, bool incrementUnread,
                     const std::optional<QString>& preview)
{
    if (!conversationTakesMessage(db, record, incrementUnread, preview))
        return false;
    // An upsert, not INSERT OR REPLACE: replacing would delete the message's attachments
    // through the cascade and leave its old text in the full-text index.
    upsertRecord(db, record);
    return true;
}

bool ChatStore::storeMessage(const MessageRecord& record, bool incrementUnread, const std::optional<QString>& preview)
{
    return write([&](Connection& db) { return storeMessageRow(db, record, incrementUnread, preview); });
}

std::vector<MessageRecord> ChatStore::fetchMessagesBefore(const ConversationID& convID, std::optional<qint64> before,
                                                          int limit) const
{
    return read([&](Connection& db) { return newestMessages(db, convID, before, limit); });
}

std::unique_ptr<ValueObservation<std::vector<MessageRecord>>>
ChatStore::observeLatestMessages(const ConversationID& convID, int limit) const
{
    return observe<std::vector<MessageRecord>>({"message"}, [convID, limit](Connection& db) {
        std::vector<MessageRecord> messages = newestMessages(db, convID, std::nullopt, limit);
        std::reverse(messages.begin(), messages.end());
        return messages;
    });
}

std::optional<MessageRecord> ChatStore::fetchMessage(const MessageID& msgID) const
{
    return read([&](Connection& db) { return fetchRecordByKey<MessageRecord>(db, msgID); });
}

void ChatStore::markMessageSent(const MessageID& msgID, qint64 envID)
{
    write([&](Connection& db) {
        db.execute("UPDATE message SET state = ?, envID = ? WHERE msgID = ?", code(MessageState::sent), envID, msgID);
    });
}

void ChatStore::markMessageFailed(const MessageID& msgID)
{
    write([&](Connection& db) { markFailedUnlessAccepted(db, msgID); });
}

void ChatStore::recallMessage(const MessageID& msgID)
{
    write([&](Connection& db) {
        db.execute("UPDATE message SET recalled = 1, body = NULL, payload = NULL WHERE msgID = ?", msgID);
        // Only the newest message of a conversation gives its preview.
        db.execute("UPDATE conversation SET lastPreview = '撤回了一条消息'\n"
                   "WHERE convID = (SELECT convID FROM message WHERE msgID = ?1)\n"
                   "AND (SELECT msgID FROM message WHERE convID = conversation.convID\n"
                   "     ORDER BY sentAt DESC, msgID DESC LIMIT 1) = ?1",
                   msgID);
    });
}

std::vector<MessageRecord> ChatStore::searchMessages(const QString& query, int limit) const
{
    const QString text = textSearch::trimmed(query);
    if (text.isEmpty())
        return {};
    if (textSearch::usesLike(text)) {
        return read([&](Connection& db) {
            return bodiesContaining(db, text, textSearch::likeContainsPattern(text), rowLimit(limit));
        });
    }
    const std::optional<QString> phrase = textSearch::fullTextPhrase(text);
    if (!phrase)
        return {};
    return read([&](Connection& db) {
        return db.fetchAll("SELECT message.*\n"
                           "FROM message\n"
                           "JOIN messageFTS ON messageFTS.rowid = message.rowid\n"
                           "WHERE messageFTS MATCH ?\n"
                           "ORDER BY message.sentAt DESC\n"
                           "LIMIT ?",
                           &readRecord<MessageRecord>, *phrase, rowLimit(limit));
    });
}

void ChatStore::saveOutbox(const OutboxRecord& record)
{
    write([&](Connection& db) { saveRecord(db, record); });
}

std::vector<OutboxRecord> ChatStore::fetchOutbox(int limit) const
{
    return read([&](Connection& db) { return fetchRecords<OutboxRecord>(db, "ORDER BY createdAt LIMIT ?", rowLimit(limit)); });
}

void ChatStore::deleteOutbox(const MessageID& msgID)
{
    write([&](Connection& db) { deleteRecordByKey<OutboxRecord>(db, msgID); });
}

void ChatStore::recordSendFailure(const MessageID& msgID, const QString& error, const QDateTime& at)
{
    write([&](Connection& db) {
        db.execute("UPDATE outbox\nSET attempts = attempts + 1, lastAttemptAt = ?, lastError = ?\nWHERE msgID = ?",
                   at.toMSecsSinceEpoch(), error, msgID);
        markFailedUnlessAccepted(db, msgID);
    });
}

} // namespace tessarin

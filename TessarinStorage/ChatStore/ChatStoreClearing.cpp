// Removing chat history: all of it, one conversation's, or chosen messages. Clearing keeps the
// conversations and raises their watermarks so a redelivered envelope is known as cleared.
// Attachment files are left alone; only their rows go.
#include "TessarinStorage/ChatStore/ChatStoreAccess.h"

#include "TessarinCore/Text/DirectionControls.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>

namespace tessarin {

namespace {
// A file message's body is the peer's file name: the list shows it as the file card does.
std::string withoutDirectionControls(std::string expression)
{
    // Wraps the expression in one replace() per code point, the first innermost. Code points 65
    // and 66 would turn m.body into replace(replace(m.body, char(65), ''), char(66), ''). Writing
    // them as char(n) keeps invisible characters out of the SQL text.
    for (const char32_t codePoint : DirectionControls::codePoints)
        expression = "replace(" + expression + ", char(" + std::to_string(std::uint32_t(codePoint)) + "), '')";
    return expression;
}

// Takes the newest message, with msgID breaking ties in sentAt. The order of the WHEN branches
// matters: recalled comes first so a withdrawn body is not shown, and the file branch precedes the
// general body branch so names are stripped. The fixed labels are reached only when body is NULL.
// With no message left the subquery yields NULL and the preview is emptied.
const std::string recomputePreview =
    "UPDATE conversation SET lastPreview = (\n"
    "    SELECT CASE WHEN m.recalled = 1 THEN '撤回了一条消息'\n"
    "        WHEN m.body IS NOT NULL AND m.kind = 'file' THEN " + withoutDirectionControls("m.body") + "\n"
    "        WHEN m.body IS NOT NULL THEN m.body\n"
    "        WHEN m.kind = 'image' THEN '[图片]'\n"
    "        WHEN m.kind = 'voice' THEN '[语音]'\n"
    "        WHEN m.kind = 'callLog' THEN '[语音通话]'\n"
    "        WHEN m.kind = 'file' THEN '[文件]'\n"
    "        ELSE NULL END\n"
    "    FROM message m WHERE m.convID = conversation.convID\n"
    "    ORDER BY m.sentAt DESC, m.msgID DESC LIMIT 1)\n"
    "WHERE convID = ?";

} // namespace

// Works on the caller's connection, so the preview can be updated within the same write that
// changed the messages.
void recomputeConversationPreview(Connection& db, const ConversationID& convID) { db.execute(recomputePreview, convID); }

namespace {

// Binds the IDs to placeholders 1, 2, 3 and so on, as SQLite counts parameters from 1. The SQL
// must hold exactly one question mark per ID and no others. The statement is returned unexecuted.
Statement prepareWithIDs(Connection& connection, const std::string& sql, std::span<const MessageID> ids)
{
    Statement statement = connection.prepare(sql);
    int index = 0;
    for (const MessageID& id : ids)
        statement.bind(++index, id);
    return statement;
}
} // namespace

void ChatStore::clearAllConversations()
{
    write([](Connection& connection) {
        // Must run before the deletes, since the new watermarks come from the message rows. A
        // watermark only rises: 5 with a highest envID of 9 becomes 9, while 12 stays 12. COALESCE
        // is needed because the two-argument MAX returns NULL if either side is NULL, as it would
        // be for a conversation without messages.
        connection.execute("UPDATE conversation SET\n"
                           "    readWatermark = MAX(readWatermark,\n"
                           "        COALESCE((SELECT MAX(envID) FROM message WHERE message.convID = conversation.convID), 0)),\n"
                           "    clearedThroughEnvID = MAX(clearedThroughEnvID,\n"
                           "        COALESCE((SELECT MAX(envID) FROM message WHERE message.convID = conversation.convID), 0)),\n"
                           "    draft = NULL, lastPreview = NULL, unreadCount = 0");
        connection.execute("DELETE FROM outbox");
        connection.execute("DELETE FROM attachment");
        connection.execute("DELETE FROM message");
    });
}

void ChatStore::clearConversation(const ConversationID& convID)
{
    write([&](Connection& connection) {
        connection.execute("UPDATE conversation\n"
                           "SET readWatermark = MAX(readWatermark,\n"
                           "        COALESCE((SELECT MAX(envID) FROM message WHERE convID = ?), 0)),\n"
                           "    clearedThroughEnvID = MAX(clearedThroughEnvID,\n"
                           "        COALESCE((SELECT MAX(envID) FROM message WHERE convID = ?), 0)),\n"
                           "    draft = NULL, lastPreview = NULL, unreadCount = 0\n"
                           "WHERE convID = ?",
                           convID, convID, convID);
        connection.execute("DELETE FROM outbox WHERE convID = ?", convID);
        // Finds its rows through the message table, so it has to come before the messages are
        // deleted.
        connection.execute("DELETE FROM attachment WHERE msgID IN (SELECT msgID FROM message WHERE convID = ?)", convID);
        connection.execute("DELETE FROM message WHERE convID = ?", convID);
    });
}

// Unlike clearing, this raises no watermark, so isEnvelopeCleared does not learn of messages
// removed here.
void ChatStore::deleteMessages(const std::vector<MessageID>& messageIDs)
{
    if (messageIDs.empty())
        return;
    write([&](Connection& connection) {
        // More ids than one statement can bind are deleted in batches, still in this one transaction.
        const size_t batchSize = size_t(std::max(1, sqlite3_limit(connection.handle(), SQLITE_LIMIT_VARIABLE_NUMBER, -1)));
        // Collects the affected conversations across batches so each preview is recomputed once.
        // With a limit of 999, 2500 IDs make batches of 999, 999 and 502.
        std::vector<ConversationID> conversations;
        for (size_t first = 0; first < messageIDs.size(); first += batchSize) {
            const std::span<const MessageID> batch(messageIDs.data() + first,
                                                   std::min(batchSize, messageIDs.size() - first));
            const std::string list = "(" + detail::repeatedList(batch.size(), "?") + ")";
            // The conversations must be read now, because the message rows that name them are
            // deleted further down.
            Statement select = prepareWithIDs(connection, "SELECT DISTINCT convID FROM message WHERE msgID IN " + list, batch);
            while (select.step()) {
                const auto convID = select.get<ConversationID>(0);
                // DISTINCT only covers one batch; a conversation can turn up again in the next.
                if (std::find(conversations.begin(), conversations.end(), convID) == conversations.end())
                    conversations.push_back(convID);
            }
            prepareWithIDs(connection, "DELETE FROM attachment WHERE msgID IN " + list, batch).run();
            prepareWithIDs(connection, "DELETE FROM outbox WHERE msgID IN " + list, batch).run();
            prepareWithIDs(connection, "DELETE FROM message WHERE msgID IN " + list, batch).run();
        }
        // Waits until every batch is done. Inside the loop, the preview could be taken from a
        // message that a later batch deletes.
        for (const ConversationID& convID : conversations)
            connection.execute(recomputePreview, convID);
    });
}

bool ChatStore::isEnvelopeCleared(const ConversationID& conversationID, qint64 envelopeID) const
{
    // An ID below 1 is never reported as cleared. Without this check, 0 would match a conversation
    // whose watermark is still 0.
    if (envelopeID < 1)
        return false;
    return read([&](Connection& connection) {
        const qint64 cleared =
            connection.fetchValue<qint64>("SELECT clearedThroughEnvID FROM conversation WHERE convID = ?", conversationID)
                .value_or(0);
        // The watermark itself counts as cleared: at 9, envelope 9 gives true and 10 gives false.
        // An unknown conversation reads as 0 and gives false.
        return cleared >= envelopeID;
    });
}

} // namespace tessarin

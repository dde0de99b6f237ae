// Reading a conversation's history in pages and windows. One total order everywhere: sentAt,
// then msgID compared as bytes; pages move by that (sentAt, msgID) cursor, never by offset.
#include "TessarinStorage/ChatStore/ChatStoreAccess.h"

#include <QStringList>

#include <sqlite3.h>

#include <algorithm>
#include <functional>

namespace tessarin {

namespace {
// Row values, so the index on (convID, sentAt, msgID) starts at the cursor: the same test spelt
// with OR makes SQLite walk every message between the cursor and the conversation's end.
const char* const olderThanCursor = "(sentAt, msgID) < (?, ?)";
// Both comparisons are strict, so the cursor's own message is on neither side and callers that
// want it add it themselves. For the cursor (100, B), the message (100, A) is older and (100, C)
// is newer.
const char* const newerThanCursor = "(sentAt, msgID) > (?, ?)";

// The conditions rely on the alias m for message in the surrounding query. A null result means no
// restriction.
const char* categoryCondition(ChatHistoryCategory category)
{
    switch (category) {
    case ChatHistoryCategory::all:
        return nullptr;
    case ChatHistoryCategory::files:
        // A message of kind 'file' with an image or video attachment counts as media, which keeps
        // the two categories from overlapping.
        return "m.kind = 'file' AND NOT (m.kind IN ('image', 'video') OR EXISTS (\n"
               "    SELECT 1 FROM attachment a WHERE a.msgID = m.msgID\n"
               "    AND (a.mime LIKE 'image/%' OR a.mime LIKE 'video/%')))";
    case ChatHistoryCategory::media:
        return "(m.kind IN ('image', 'video') OR EXISTS (\n"
               "    SELECT 1 FROM attachment a WHERE a.msgID = m.msgID\n"
               "    AND (a.mime LIKE 'image/%' OR a.mime LIKE 'video/%')))";
    case ChatHistoryCategory::links:
        return "(m.body LIKE '%http://%' OR m.body LIKE '%https://%' OR m.body LIKE '%www.%')";
    }
    return nullptr;
}

// The query as a LIKE pattern that matches it literally, anywhere in the text.
QString containsPattern(const QString& query)
{
    QString escaped = query;
    // The backslash goes first; later it would double the ones added for the wildcards. The text
    // 50%_a becomes %50\%\_a%, which needs ESCAPE '\' in the query.
    escaped.replace(u'\\', QLatin1String("\\\\"));
    escaped.replace(u'%', QLatin1String("\\%"));
    escaped.replace(u'_', QLatin1String("\\_"));
    return u'%' + escaped + u'%';
}

// An attachment is media by its type or, when the type says nothing, by its name's extension.
const std::string& mediaCondition()
{
    static const std::string condition = [] {
        std::string names;
        // GLOB is case-sensitive, hence the lowered name: photo.JPG matches *.jpg.
        for (const char* extension : {"jpg", "jpeg", "png", "gif", "heic", "webp", "bmp", "tif", "tiff", "mp4", "mov",
                                      "m4v", "avi", "mkv", "wmv"}) {
            names += names.empty() ? "" : " OR ";
            names += std::string("LOWER(a.name) GLOB '*.") + extension + "'";
        }
        // The outer parentheses hold the OR terms together when the condition is joined to others
        // with AND.
        return "(LOWER(a.mime) LIKE 'image/%' OR LOWER(a.mime) LIKE 'video/%'\n OR " + names + ")";
    }();
    return condition;
}

// Rows come nearest to the cursor first in both directions, so the limit cuts off the far end.
// Older rows are therefore newest first and callers reverse them. SQLite takes a negative LIMIT as
// no limit, so callers must pass zero or more.
std::vector<MessageRecord> messagesBeside(Connection& connection, const ConversationID& convID,
                                          const ChatHistoryCursor& cursor, bool older, qint64 limit)
{
    const std::string sql = std::string("SELECT * FROM message WHERE convID = ? AND ")
                          + (older ? olderThanCursor : newerThanCursor)
                          + (older ? " ORDER BY sentAt DESC, msgID DESC LIMIT ?" : " ORDER BY sentAt, msgID LIMIT ?");
    return connection.fetchAll(sql, &readRecord<MessageRecord>, convID, cursor.sentAt, cursor.messageID, limit);
}

// The window is ordered oldest first. Without an anchor it holds the newest rows up to limit; with
// one, limit plays no part and before and after bound the two sides.
ChatMessageWindow fetchWindow(Connection& connection, const ConversationID& convID,
                              const std::optional<ChatHistoryCursor>& anchor, qint64 before, qint64 after, qint64 limit)
{
    ChatMessageWindow window;
    if (!anchor) {
        std::vector<MessageRecord> newest = connection.fetchAll(
            "SELECT * FROM message WHERE convID = ? ORDER BY sentAt DESC, msgID DESC LIMIT ?", &readRecord<MessageRecord>,
            convID, limit + 1);
        // One row more than wanted was requested to learn whether older ones exist. With a limit
        // of 50, a 51st row sets hasOlder and is then dropped, being the oldest.
        window.hasOlder = qint64(newest.size()) > limit;
        newest.resize(std::min<size_t>(newest.size(), size_t(limit)));
        window.messages.assign(newest.rbegin(), newest.rend());
        return window;
    }
    std::vector<MessageRecord> older = messagesBeside(connection, convID, *anchor, true, before + 1);
    std::vector<MessageRecord> newer = messagesBeside(connection, convID, *anchor, false, after + 1);
    // The sides are found by position, so the anchor's row need not exist any more. If it is gone,
    // the older and newer rows simply meet.
    const std::vector<MessageRecord> anchorRows = connection.fetchAll(
        "SELECT * FROM message WHERE convID = ? AND msgID = ?", &readRecord<MessageRecord>, convID, anchor->messageID);
    window.hasOlder = qint64(older.size()) > before;
    window.hasNewer = qint64(newer.size()) > after;
    // The surplus row is the farthest from the anchor and sits last, so it must be cut before the
    // older side is reversed.
    older.resize(std::min<size_t>(older.size(), size_t(before)));
    newer.resize(std::min<size_t>(newer.size(), size_t(after)));
    window.messages.assign(older.rbegin(), older.rend());
    window.messages.insert(window.messages.end(), anchorRows.begin(), anchorRows.end());
    window.messages.insert(window.messages.end(), newer.begin(), newer.end());
    return window;
}

std::vector<MessageRecord> fetchAround(Connection& connection, const MessageRecord& message, qint64 before,
                                       qint64 after)
{
    // The row is read again on each run because it may have changed since the caller got it. Its
    // current position is used, and a deleted message gives an empty list.
    const auto current = connection.fetchOne("SELECT * FROM message WHERE msgID = ? AND convID = ?",
                                             &readRecord<MessageRecord>, message.msgID, message.convID);
    if (!current)
        return {};
    const ChatHistoryCursor position = ChatHistoryCursor::of(*current);
    std::vector<MessageRecord> older = messagesBeside(connection, message.convID, position, true, before);
    std::vector<MessageRecord> around(older.rbegin(), older.rend());
    around.push_back(*current);
    for (MessageRecord& newer : messagesBeside(connection, message.convID, position, false, after))
        around.push_back(std::move(newer));
    return around;
}
} // namespace

// Returns one page, newest first, without recalled messages. Conditions and binders are collected
// side by side: a condition with placeholders needs its binder added at the same point, or values
// land on the wrong parameters.
std::vector<MessageRecord> ChatStore::fetchHistoryPage(const ConversationID& conversationID, const QString& query,
                                                       ChatHistoryCategory category, std::optional<qint64> from,
                                                       std::optional<qint64> to,
                                                       const std::optional<ChatHistoryCursor>& before, int limit) const
{
    std::vector<std::string> conditions{"m.convID = ?", "m.recalled = 0"};
    std::vector<std::function<void(Statement&, int&)>> binders{
        [&](Statement& s, int& i) { s.bind(++i, conversationID); }};
    if (const char* condition = categoryCondition(category))
        conditions.emplace_back(condition);
    const QString trimmed = query.trimmed();
    // Chosen once the connection's limit is known.
    const size_t textCondition = conditions.size();
    std::optional<QString> textValue;
    if (!trimmed.isEmpty()) {
        // Holds the place of the text condition so that its order matches the binders. It must be
        // filled before the SQL is joined.
        conditions.emplace_back();
        binders.emplace_back([&](Statement& s, int& i) {
            // Bound twice, for the body and for the attachment name. textValue is read only when
            // the binder runs, after it has been set.
            s.bind(++i, *textValue);
            s.bind(++i, *textValue);
        });
    }
    if (from) {
        conditions.emplace_back("m.sentAt >= ?");
        binders.emplace_back([&](Statement& s, int& i) { s.bind(++i, *from); });
    }
    if (to) {
        // The start is included and the end is not, so adjoining ranges never share a message.
        conditions.emplace_back("m.sentAt < ?");
        binders.emplace_back([&](Statement& s, int& i) { s.bind(++i, *to); });
    }
    if (before) {
        // Passing the position of a page's last row yields the next page without repeating that
        // row.
        conditions.emplace_back("(m.sentAt, m.msgID) < (?, ?)");
        binders.emplace_back([&](Statement& s, int& i) {
            s.bind(++i, before->sentAt);
            s.bind(++i, before->messageID);
        });
    }
    const int clampedLimit = std::clamp(limit, 1, 500);
    binders.emplace_back([&](Statement& s, int& i) { s.bind(++i, clampedLimit); });

    return read([&](Connection& connection) {
        if (!trimmed.isEmpty()) {
            // SQLite refuses a LIKE pattern longer than its limit (50,000 bytes): a longer text
            // is found as the same literal substring, its ASCII letters folded as LIKE folds them.
            const QString pattern = containsPattern(trimmed);
            // The limit counts bytes, and -1 reads it without changing it. At 50,000, a text of
            // 20,000 three-byte characters makes a pattern of 60,002 bytes and takes the instr
            // path.
            const bool literal =
                pattern.toUtf8().size() > sqlite3_limit(connection.handle(), SQLITE_LIMIT_LIKE_PATTERN_LENGTH, -1);
            conditions[textCondition] =
                literal ? "(instr(lower(m.body), lower(?)) > 0 OR EXISTS (\n"
                          "    SELECT 1 FROM attachment a WHERE a.msgID = m.msgID AND instr(lower(a.name), lower(?)) > 0))"
                        : "(m.body LIKE ? ESCAPE '\\' OR EXISTS (\n"
                          "    SELECT 1 FROM attachment a WHERE a.msgID = m.msgID AND a.name LIKE ? ESCAPE '\\'))";
            // instr knows no wildcards, so it gets the text without escapes or percent signs.
            textValue = literal ? trimmed : pattern;
        }
        std::string sql = "SELECT m.* FROM message m\nWHERE ";
        for (size_t i = 0; i < conditions.size(); ++i)
            sql += (i ? " AND " : "") + conditions[i];
        sql += "\nORDER BY m.sentAt DESC, m.msgID DESC LIMIT ?";
        Statement statement = connection.prepare(sql);
        // Each binder advances the shared index before binding, as parameters count from 1. With a
        // text and a start time, the conversation takes 1, the text 2 and 3, the time 4 and the
        // limit 5.
        int index = 0;
        for (const auto& bind : binders)
            bind(statement, index);
        std::vector<MessageRecord> page;
        while (statement.step())
            page.push_back(readRecord<MessageRecord>(statement));
        return page;
    });
}

std::unique_ptr<ValueObservation<ChatMessageWindow>>
ChatStore::observeMessageWindow(const ConversationID& conversationID, const std::optional<ChatHistoryCursor>& anchor,
                                int before, int after, int limit) const
{
    const qint64 rows = std::max(limit, 1);
    const qint64 olderRows = std::max(before, 0);
    const qint64 newerRows = std::max(after, 0);
    // The window can be thousands of rows deep and only its newest state is shown: a burst of
    // writes costs one more read, not one per write.
    return observe<ChatMessageWindow>(
        {"message"},
        [=](Connection& connection) {
            // Runs again after observeMessageWindow has returned, so its arguments are captured by
            // value.
            return fetchWindow(connection, conversationID, anchor, olderRows, newerRows, rows);
        },
        ObservationPace::newestOnly);
}

// The page comes oldest first in either direction and leaves out the edge itself, so it can be
// joined directly to the window it extends.
std::vector<MessageRecord> ChatStore::fetchMessagesBeyond(const ConversationID& conversationID,
                                                          const ChatHistoryCursor& edge, bool older, int limit) const
{
    const qint64 rows = std::max(limit, 0);
    std::vector<MessageRecord> page =
        read([&](Connection& connection) { return messagesBeside(connection, conversationID, edge, older, rows); });
    if (older)
        std::reverse(page.begin(), page.end());
    return page;
}

// Counts every conversation, recalled messages included.
qint64 ChatStore::messageCount() const
{
    return read([](Connection& connection) { return connection.fetchValue<qint64>("SELECT COUNT(*) FROM message").value_or(0); });
}

// Counts the messages before first and after last, both in one read. Of 100 messages, a window
// over positions 40 to 59 gives 40 and 40. The first count is also the position messageAtPosition
// expects for first.
ChatHistoryPlace ChatStore::historyPlace(const ConversationID& conversationID, const ChatHistoryCursor& first,
                                        const ChatHistoryCursor& last) const
{
    return read([&](Connection& connection) {
        const auto count = [&](const char* beyond, const ChatHistoryCursor& cursor) {
            return connection
                .fetchValue<qint64>(std::string("SELECT COUNT(*) FROM message WHERE convID = ? AND ") + beyond,
                                    conversationID, cursor.sentAt, cursor.messageID)
                .value_or(0);
        };
        return ChatHistoryPlace{count(olderThanCursor, first), count(newerThanCursor, last)};
    });
}

std::optional<MessageRecord> ChatStore::messageAtPosition(const ConversationID& conversationID, qint64 position) const
{
    // SQLite treats a negative OFFSET as zero, so without this check -1 would return the oldest
    // message. A position past the end finds no row.
    if (position < 0)
        return std::nullopt;
    return read([&](Connection& connection) {
        return connection.fetchOne("SELECT * FROM message WHERE convID = ? ORDER BY sentAt, msgID LIMIT 1 OFFSET ?",
                                   &readRecord<MessageRecord>, conversationID, position);
    });
}

// Returns the given attachment with up to limit media attachments on each side, oldest first, so
// at most 401 entries.
std::vector<AttachmentRecord> ChatStore::mediaGalleryAttachments(const ConversationID& conversationID,
                                                                 const BlobID& around, int limit) const
{
    const qint64 clamped = std::clamp(limit, 0, 200);
    return read([&](Connection& connection) -> std::vector<AttachmentRecord> {
        const auto anchor = fetchRecordByKey<AttachmentRecord>(connection, around);
        // An attachment that is missing, belongs to another conversation or hangs on a recalled
        // message gives an empty gallery.
        if (!anchor || anchor->convID != conversationID)
            return {};
        const auto message = fetchRecordByKey<MessageRecord>(connection, anchor->msgID);
        if (!message || message->convID != conversationID || message->recalled)
            return {};

        const std::string start = "SELECT a.* FROM attachment a\nJOIN message m ON m.msgID = a.msgID\n"
                                  "WHERE a.convID = ? AND m.convID = ? AND m.recalled = 0\n  AND "
                                + mediaCondition();
        // One message can carry several attachments, so idx and blobID extend the message order.
        // The sort must follow the same four columns as the comparison for the limit to keep the
        // nearest ones.
        auto side = [&](const char* comparison, const char* order) {
            return connection.fetchAll(start + "\n  AND (m.sentAt, m.msgID, a.idx, a.blobID) " + comparison
                                           + " (?, ?, ?, ?)\nORDER BY " + order + "\nLIMIT ?",
                                       &readRecord<AttachmentRecord>, conversationID, conversationID, message->sentAt,
                                       message->msgID, anchor->idx, anchor->blobID, clamped);
        };
        const std::vector<AttachmentRecord> older =
            side("<", "m.sentAt DESC, m.msgID DESC, a.idx DESC, a.blobID DESC");
        const std::vector<AttachmentRecord> newer = side(">", "m.sentAt, m.msgID, a.idx, a.blobID");

        std::vector<AttachmentRecord> gallery(older.rbegin(), older.rend());
        // The anchor is added without the media test, so it appears even if its type and name
        // would not match.
        gallery.push_back(*anchor);
        gallery.insert(gallery.end(), newer.begin(), newer.end());
        return gallery;
    });
}

std::unique_ptr<ValueObservation<std::vector<MessageRecord>>> ChatStore::observeMessagesAround(const MessageRecord& message,
                                                                                              int limit) const
{
    const qint64 rows = std::clamp(limit, 1, 500);
    // The message itself takes one of the rows and an odd remainder goes to the newer side: 50
    // gives 24 before and 25 after. A side that runs short is not made up from the other.
    const qint64 before = (rows - 1) / 2;
    const qint64 after = rows - 1 - before;
    return observe<std::vector<MessageRecord>>(
        {"message"}, [=](Connection& connection) { return fetchAround(connection, message, before, after); });
}

} // namespace tessarin

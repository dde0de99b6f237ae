// The images and videos of a conversation around one of them, for the media gallery.
#include "TessarinStorage/ChatStore/ChatStore.h"

#include "TessarinStorage/ChatStore/ChatStoreAccess.h"

#include <algorithm>

namespace tessarin {

namespace {

// Image or video by type or by file name.
const char* const isMedia =
    "(lower(a.mime) LIKE 'image/%' OR lower(a.mime) LIKE 'video/%' OR lower(a.name) LIKE '%.jpg'"
    " OR lower(a.name) LIKE '%.jpeg' OR lower(a.name) LIKE '%.png' OR lower(a.name) LIKE '%.gif'"
    " OR lower(a.name) LIKE '%.heic' OR lower(a.name) LIKE '%.webp' OR lower(a.name) LIKE '%.bmp'"
    " OR lower(a.name) LIKE '%.tif' OR lower(a.name) LIKE '%.tiff' OR lower(a.name) LIKE '%.mp4'"
    " OR lower(a.name) LIKE '%.mov' OR lower(a.name) LIKE '%.m4v' OR lower(a.name) LIKE '%.avi'"
    " OR lower(a.name) LIKE '%.mkv' OR lower(a.name) LIKE '%.wmv')";

} // namespace

// Returns up to limit media items before the anchor, the anchor itself, then up to limit after it,
// oldest first: a limit of 2 gives at most 5. The anchor is included even if it does not pass the
// media filter.
std::vector<AttachmentRecord> ChatStore::mediaAttachments(const ConversationID& convID, const BlobID& anchor,
                                                          int limit) const
{
    return read([&](Connection& db) {
        std::vector<AttachmentRecord> result;
        const std::optional<AttachmentRecord> chosen = fetchRecordByKey<AttachmentRecord>(db, anchor);
        // The key is the blob id alone, so the conversation has to be compared here; an anchor
        // from another conversation gives an empty list.
        if (!chosen || chosen->convID != convID)
            return result;
        // The anchor's time is the first part of the position both queries compare with. A
        // recalled message has no row here, so the result is empty.
        const std::optional<qint64> sentAt = db.fetchValue<qint64>(
            "SELECT sentAt FROM message WHERE msgID = ? AND convID = ? AND recalled = 0", chosen->msgID, convID);
        if (!sentAt)
            return result;
        // SQLite reads a negative LIMIT as no limit at all; clamped to 0, it leaves just the
        // anchor.
        const int count = std::max(0, limit);
        const std::string select = std::string("SELECT a.* FROM message m JOIN attachment a ON a.msgID = m.msgID\n"
                                               "WHERE m.convID = ? AND a.convID = m.convID AND m.recalled = 0 AND ")
            + isMedia + "\n";
        // Sending order: message time, message id, place in the message, blob id.
        std::vector<AttachmentRecord> before = db.fetchAll(
            select
                + "AND m.sentAt <= ? AND (m.sentAt, m.msgID, a.idx, a.blobID) < (?, ?, ?, ?)\n"
                  "ORDER BY m.sentAt DESC, m.msgID DESC, a.idx DESC, a.blobID DESC LIMIT ?",
            &readRecord<AttachmentRecord>, convID, *sentAt, *sentAt, chosen->msgID, chosen->idx, anchor, count);
        // The mirror of the query above. The plain bound on sentAt repeats what the row comparison
        // implies, as a condition on the message table alone; the tuple then separates messages of
        // the same time and several files of one message.
        std::vector<AttachmentRecord> after = db.fetchAll(
            select
                + "AND m.sentAt >= ? AND (m.sentAt, m.msgID, a.idx, a.blobID) > (?, ?, ?, ?)\n"
                  "ORDER BY m.sentAt, m.msgID, a.idx, a.blobID LIMIT ?",
            &readRecord<AttachmentRecord>, convID, *sentAt, *sentAt, chosen->msgID, chosen->idx, anchor, count);
        result.reserve(before.size() + 1 + after.size());
        // The earlier items were read newest first so that LIMIT keeps those nearest the anchor;
        // they are turned round here. With A to E in order, anchor D and limit 2, the query gives
        // C, B and the result is B, C, D, E.
        result.insert(result.end(), std::make_move_iterator(before.rbegin()), std::make_move_iterator(before.rend()));
        result.push_back(*chosen);
        result.insert(result.end(), std::make_move_iterator(after.begin()), std::make_move_iterator(after.end()));
        return result;
    });
}

} // namespace tessarin

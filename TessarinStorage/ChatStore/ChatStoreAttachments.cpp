// Attachments with their transfer state, and the members and operation chains of groups.
#include "TessarinStorage/ChatStore/ChatStore.h"

#include "TessarinStorage/ChatStore/ChatStoreAccess.h"

#include <algorithm>

namespace tessarin {

void ChatStore::saveAttachment(const AttachmentRecord& record)
{
    write([&](Connection& db) { saveRecord(db, record); });
}

std::optional<AttachmentRecord> ChatStore::fetchAttachment(const BlobID& blobID) const
{
    return read([&](Connection& db) { return fetchRecordByKey<AttachmentRecord>(db, blobID); });
}

std::optional<BlobID> ChatStore::attachmentBlobID(const QString& localPath) const
{
    return read([&](Connection& db) {
        // Without an ORDER BY, LIMIT 1 picks an arbitrary row when several attachments share the
        // path. No match gives nullopt.
        return db.fetchValue<BlobID>("SELECT blobID FROM attachment WHERE localPath = ? LIMIT 1", localPath);
    });
}

void ChatStore::setAttachmentThumbPath(const BlobID& blobID, const QString& thumbPath, const QDateTime& at)
{
    write([&](Connection& db) {
        // The new updatedAt also moves the attachment towards the back of
        // fetchRetryableAttachments and fetchPendingTransfers, which both take the oldest first.
        db.execute("UPDATE attachment SET thumbPath = ?, updatedAt = ? WHERE blobID = ?", thumbPath,
                   at.toMSecsSinceEpoch(), blobID);
    });
}

std::vector<AttachmentRecord> ChatStore::fetchMessageAttachments(const MessageID& msgID) const
{
    return read([&](Connection& db) { return fetchRecords<AttachmentRecord>(db, "msgID = ? ORDER BY idx", msgID); });
}

std::unique_ptr<ValueObservation<QHash<BlobID, AttachmentRecord>>>
ChatStore::observeConversationAttachments(const ConversationID& convID) const
{
    // convID is captured by value because the returned observation keeps the query after this call
    // has ended, when the caller's reference may be gone.
    return observe<QHash<BlobID, AttachmentRecord>>({"attachment"}, [convID](Connection& db) {
        QHash<BlobID, AttachmentRecord> byBlob;
        for (AttachmentRecord& record : fetchRecords<AttachmentRecord>(db, "convID = ?", convID))
            byBlob.insert(record.blobID, std::move(record));
        return byBlob;
    });
}

// Takes failed transfers as well as pending ones, unlike fetchPendingTransfers, which leaves the
// failed ones out.
std::vector<AttachmentRecord> ChatStore::fetchRetryableAttachments(int limit) const
{
    return read([&](Connection& db) {
        return fetchRecords<AttachmentRecord>(db, "state IN (?, ?) ORDER BY updatedAt LIMIT ?",
                                              code(AttachmentState::pending), code(AttachmentState::failed),
                                              std::max(0, limit));
    });
}

// Picks pending attachments that may be fetched without asking. Voice always qualifies and an
// image does while it has no thumbnail. An attachment viewed elsewhere qualifies with
// automaticViewedDownloads, even an image that has a thumbnail, and the remaining kinds need
// automaticFileDownloads. The join drops attachments whose message row is gone.
std::vector<AttachmentRecord> ChatStore::fetchPendingTransfers(bool automaticFileDownloads,
                                                               std::optional<qint64> automaticFileMaximumBytes,
                                                               bool automaticViewedDownloads, int limit) const
{
    return read([&](Connection& db) {
        // Values bind in the order of the question marks, so the viewed flag comes before the file
        // flag, the reverse of the parameter list. The maximum is bound twice, once for the NULL
        // test and once for the comparison; nullopt means no upper limit. The comparison is
        // strict: with a maximum of 1000, a size of 999 passes and 1000 does not.
        return db.fetchAll(
            "SELECT attachment.* FROM attachment JOIN message USING (msgID)\n"
            // A failed download waits for the user: the automatic loop would only fail again.
            "WHERE attachment.state = ?\n"
            // The size limit holds for every kind: the sender chooses the kind.
            "AND attachment.size >= 0 AND (? IS NULL OR attachment.size < ?)\n"
            "AND (message.kind = 'voice' OR\n"
            "(message.kind = 'image' AND attachment.hasThumb = 0) OR\n"
            "(? AND EXISTS (SELECT 1 FROM attachmentViewing v WHERE v.blobID = attachment.blobID AND v.remoteViewed = 1)) OR\n"
            "(? AND message.kind NOT IN ('image', 'voice')))\n"
            "ORDER BY attachment.updatedAt, attachment.blobID LIMIT ?",
            &readRecord<AttachmentRecord>, code(AttachmentState::pending), automaticFileMaximumBytes,
            automaticFileMaximumBytes, automaticViewedDownloads, automaticFileDownloads, std::max(0, limit));
    });
}

void ChatStore::setAttachmentState(const BlobID& blobID, AttachmentState state,
                                   const std::optional<QString>& localPath, const std::optional<QString>& error,
                                   const QDateTime& at)
{
    write([&](Connection& db) {
        // The two optional values act differently. A missing localPath keeps the stored one
        // through COALESCE, while a missing error overwrites the old text with NULL, so a state
        // change without an error clears the last failure.
        db.execute("UPDATE attachment\n"
                   "SET state = ?, localPath = COALESCE(?, localPath),\n"
                   "error = ?, updatedAt = ?\n"
                   "WHERE blobID = ?",
                   state, localPath, error, at.toMSecsSinceEpoch(), blobID);
    });
}

void ChatStore::replaceGroupMembers(const ConversationID& convID, const std::vector<GroupMemberRecord>& members)
{
    // Deletion and inserts share one write, so the old list is replaced as a whole. Each row is
    // stored with the convID in its own record, not the parameter, so callers must pass members of
    // this conversation. An empty vector leaves the group without members.
    write([&](Connection& db) {
        db.execute("DELETE FROM groupMember WHERE convID = ?", convID);
        for (const GroupMemberRecord& member : members)
            insertRecord(db, member);
    });
}

std::vector<GroupMemberRecord> ChatStore::fetchActiveGroupMembers(const ConversationID& convID) const
{
    return read([&](Connection& db) {
        // Members who left keep their row with leftEpoch set, so a NULL there is what marks a
        // current member.
        return fetchRecords<GroupMemberRecord>(db, "convID = ? AND leftEpoch IS NULL", convID);
    });
}

void ChatStore::saveGroupOp(const GroupOpRecord& record)
{
    write([&](Connection& db) { saveRecord(db, record); });
}

std::vector<GroupOpRecord> ChatStore::fetchGroupOps(const ConversationID& convID) const
{
    return read([&](Connection& db) { return fetchRecords<GroupOpRecord>(db, "convID = ? ORDER BY epoch", convID); });
}

} // namespace tessarin

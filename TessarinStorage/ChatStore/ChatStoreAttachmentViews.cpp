// Which attachments were viewed here or on an own other device, what this device still has to
// announce, and the control messages waiting for the server.
#include "TessarinStorage/ChatStore/ChatStoreAccess.h"

#include <algorithm>

namespace tessarin {

// Upserts the row for this blob. SQLite evaluates the right-hand sides of an UPDATE against the
// old row, so the CASE sees whether the blob was viewed before this call, although localViewed is
// set to 1 in the same statement.
void ChatStore::markAttachmentViewed(const BlobID& blobID)
{
    write([&](Connection& connection) {
        // A blob already known as viewed keeps its announcement state, so it is not announced again.
        connection.execute("INSERT INTO attachmentViewing(blobID, localViewed, announced) VALUES(?, 1, 0)\n"
                           "ON CONFLICT(blobID) DO UPDATE SET localViewed = 1,\n"
                           "    announced = CASE WHEN localViewed = 1 OR remoteViewed = 1 THEN announced ELSE 0 END",
                           blobID);
    });
}

// Returns true only the first time a message ID is handed in. A repeat finds its row in
// attachmentViewSeen, changes nothing else and returns false, so a message delivered twice cannot
// reset the announcements twice.
bool ChatStore::recordViewedElsewhere(const MessageID& messageID, const std::vector<BlobID>& blobIDs,
                                      bool requestViewed)
{
    return write([&](Connection& connection) {
        connection.execute("INSERT OR IGNORE INTO attachmentViewSeen(msgID) VALUES(?)", messageID);
        // Has to follow the INSERT directly, because changes() reports on the latest statement.
        // Zero means the ID was already there.
        if (connection.changes() == 0)
            return false;
        for (const BlobID& blobID : blobIDs) {
            connection.execute("INSERT INTO attachmentViewing(blobID, remoteViewed) VALUES(?, 1)\n"
                               "ON CONFLICT(blobID) DO UPDATE SET remoteViewed = 1",
                               blobID);
        }
        // Runs after the loop so the blobs just recorded are queued again together with the older
        // ones. pendingViewedAnnouncements then returns them until markViewedAnnounced sets the
        // flag.
        if (requestViewed)
            connection.execute("UPDATE attachmentViewing SET announced = 0 WHERE localViewed = 1 OR remoteViewed = 1");
        return true;
    });
}

std::vector<BlobID> ChatStore::pendingViewedAnnouncements(int limit) const
{
    // SQLite takes a negative LIMIT as no limit at all, so -5 becomes 0 rows here, and 250 becomes
    // 100.
    const int clamped = std::clamp(limit, 0, 100);
    return read([&](Connection& connection) {
        return connection.fetchAll("SELECT blobID FROM attachmentViewing WHERE announced = 0 ORDER BY blobID LIMIT ?",
                                   [](const Statement& s) { return s.get<BlobID>(0); }, clamped);
    });
}

void ChatStore::markViewedAnnounced(const std::vector<BlobID>& blobIDs)
{
    write([&](Connection& connection) {
        for (const BlobID& blobID : blobIDs)
            connection.execute("UPDATE attachmentViewing SET announced = 1 WHERE blobID = ?", blobID);
    });
}

bool ChatStore::isViewedElsewhere(const BlobID& blobID) const
{
    return read([&](Connection& connection) {
        return connection.fetchValue<bool>("SELECT remoteViewed FROM attachmentViewing WHERE blobID = ?", blobID)
            .value_or(false);
    });
}

void ChatStore::enqueueControlMessage(const OutboxRecord& entry)
{
    write([&](Connection& connection) {
        connection.execute("INSERT INTO controlOutbox(msgID, convID, envelope, createdAt) VALUES(?, ?, ?, ?)",
                           entry.msgID, entry.convID, entry.envelope, entry.createdAt);
    });
}

std::vector<OutboxRecord> ChatStore::controlOutboxEntries() const
{
    return read([](Connection& connection) {
        // Oldest first. Reading removes nothing: an entry stays queued until removeControlMessage
        // deletes it by its msgID.
        return connection.fetchAll("SELECT * FROM controlOutbox ORDER BY createdAt", &readRecord<OutboxRecord>);
    });
}

void ChatStore::removeControlMessage(const MessageID& messageID)
{
    write([&](Connection& connection) { connection.execute("DELETE FROM controlOutbox WHERE msgID = ?", messageID); });
}

} // namespace tessarin

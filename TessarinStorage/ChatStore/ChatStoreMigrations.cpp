// The schema of chat.db, built step by step. Names, declared types, defaults, constraints,
// column order and migration identifiers are part of the file format: never edit a
// migration that has shipped, add a new one.
#include "TessarinStorage/ChatStore/ChatStore.h"
#include "TessarinStorage/ChatStore/MomentPostSearchIndex.h"
#include "TessarinStorage/ChatStore/ShortTextIndex.h"
#include "TessarinStorage/Database/Connection.h"
#include "TessarinStorage/Database/Migrator.h"

#include <string>
#include <vector>

namespace tessarin {

namespace {

// An external-content trigram full-text table over `table`, kept in step by three triggers,
// then filled from what the table already holds.
void createFullTextTable(Connection& db, const std::string& fts, const std::string& table,
                         const std::vector<std::string>& columns)
{
    // Each list starts with a comma so that it can follow rowid directly. For title and body they
    // become ", title, body", ", new.title, new.body" and ", old.title, old.body".
    std::string list;
    std::string newValues;
    std::string oldValues;
    for (const auto& column : columns) {
        list += ", " + column;
        newValues += ", new." + column;
        oldValues += ", old." + column;
    }
    // Drops the leading comma and space. At least one column is required: substr(2) on an empty
    // string throws.
    const std::string names = list.substr(2);
    // With external content the index keeps no copy of the text and refers to the table's rows by
    // rowid, so it knows of changes only through the triggers below. Trigrams match any substring
    // of three characters or more; shorter searches need another way.
    db.execute("CREATE VIRTUAL TABLE " + fts + " USING fts5(" + names + ", tokenize='''trigram''', content='" + table
               + "')");
    const std::string insertNew = "INSERT INTO " + fts + "(rowid" + list + ") VALUES (new.rowid" + newValues + ");";
    // FTS5's 'delete' command has to be given the very values that were indexed. The index holds
    // no text of its own to look them up in, and other values would leave stale entries behind.
    const std::string deleteOld =
        "INSERT INTO " + fts + "(" + fts + ", rowid" + list + ") VALUES ('delete', old.rowid" + oldValues + ");";
    db.execute("CREATE TRIGGER __" + fts + "_ai AFTER INSERT ON " + table + " BEGIN " + insertNew + " END");
    db.execute("CREATE TRIGGER __" + fts + "_ad AFTER DELETE ON " + table + " BEGIN " + deleteOld + " END");
    // An update is a removal and a new entry. By the time an AFTER trigger runs the table holds
    // the new text, so the old terms can only come from old.
    db.execute("CREATE TRIGGER __" + fts + "_au AFTER UPDATE ON " + table + " BEGIN " + deleteOld + " " + insertNew
               + " END");
    // 'rebuild' reads the content table afresh. The migrations here call this right after creating
    // the table, so it finds no rows; for a table already in use it would index the existing ones.
    db.execute("INSERT INTO " + fts + "(" + fts + ") VALUES ('rebuild')");
}

// outbox and controlOutbox share one definition, column for column.
std::string outboxTable(const char* name)
{
    // The name is joined into the text because SQLite cannot bind identifiers. v10ControlHistory
    // copies rows with SELECT o.*, which relies on both tables having the same columns in the same
    // order.
    return std::string("CREATE TABLE ") + name
        + " (msgID BLOB NOT NULL PRIMARY KEY, convID BLOB NOT NULL, envelope BLOB NOT NULL,"
          " attempts INTEGER NOT NULL DEFAULT 0, createdAt INTEGER NOT NULL, lastAttemptAt INTEGER,"
          " lastError TEXT)";
}

// The base that later steps alter and refer to. Primary keys say NOT NULL explicitly because
// SQLite otherwise accepts NULL in a primary key that is not an INTEGER one.
void v1(Connection& db)
{
    // The check on id allows one row at most, so the file holds a single account.
    db.execute("CREATE TABLE account (id INTEGER PRIMARY KEY CHECK (id = 1), userID BLOB NOT NULL,"
               " username TEXT NOT NULL, deviceID BLOB NOT NULL, serverURL TEXT NOT NULL, createdAt INTEGER NOT NULL)");
    db.execute("CREATE TABLE contact (userID BLOB NOT NULL PRIMARY KEY, username TEXT NOT NULL,"
               " ikSigPub BLOB NOT NULL, ikDhPub BLOB NOT NULL, pinnedAt INTEGER NOT NULL,"
               " verified BOOLEAN NOT NULL DEFAULT 0, verifiedAt INTEGER, note TEXT, dirVersion INTEGER,"
               " dirHead BLOB, identityChangedAt INTEGER)");
    // Keyed by device alone, so a device belongs to one user at a time. With foreign keys
    // enforced, a contact has to be stored before its devices, and deleting it removes them.
    db.execute("CREATE TABLE peerDevice (deviceID BLOB NOT NULL PRIMARY KEY,"
               " userID BLOB NOT NULL REFERENCES contact(userID) ON DELETE CASCADE, cert BLOB NOT NULL,"
               " platform INTEGER NOT NULL, spkID INTEGER, spkPub BLOB, spkExpiresAt INTEGER,"
               " fetchedAt INTEGER NOT NULL)");
    // SQLite does not index the referring side of a foreign key by itself; without this, deleting
    // a contact would scan the table for its devices.
    db.execute("CREATE INDEX idx_peerDevice_user ON peerDevice(userID)");
    // lastActivityAt has no default, so whoever creates a conversation must give a time. Storing
    // messages only ever moves it forward, through MAX.
    db.execute("CREATE TABLE conversation (convID BLOB NOT NULL PRIMARY KEY, kind INTEGER NOT NULL,"
               " peerUserID BLOB, title TEXT, pinned BOOLEAN NOT NULL DEFAULT 0, muted BOOLEAN NOT NULL DEFAULT 0,"
               " unreadCount INTEGER NOT NULL DEFAULT 0, lastActivityAt INTEGER NOT NULL, lastPreview TEXT,"
               " draft TEXT, readWatermark INTEGER NOT NULL DEFAULT 0, groupEpoch INTEGER NOT NULL DEFAULT 0)");
    db.execute("CREATE INDEX idx_conversation_activity ON conversation(pinned, lastActivityAt)");
    // envID may be NULL: markMessageSent() fills it in for a sent message. The numbers in state
    // are stored as they are, and a later partial index names one of them, so renumbering
    // MessageState would change the meaning of existing files.
    db.execute("CREATE TABLE message (msgID BLOB NOT NULL PRIMARY KEY,"
               " convID BLOB NOT NULL REFERENCES conversation(convID) ON DELETE CASCADE,"
               " senderUserID BLOB NOT NULL, senderDeviceID BLOB NOT NULL, envID INTEGER,"
               " sentAt INTEGER NOT NULL, receivedAt INTEGER NOT NULL, kind TEXT NOT NULL, body TEXT,"
               " payload BLOB, state INTEGER NOT NULL, recalled BOOLEAN NOT NULL DEFAULT 0, replyTo BLOB,"
               " mentions TEXT, outgoing BOOLEAN NOT NULL, verified BOOLEAN NOT NULL DEFAULT 1)");
    // Same order as newestMessages() asks for: within one conversation the index is walked
    // backwards by time and message id, so the read can stop at its limit without sorting.
    db.execute("CREATE INDEX idx_message_conv_time ON message(convID, sentAt, msgID)");
    createFullTextTable(db, "messageFTS", "message", {"body"});
    db.execute(outboxTable("outbox"));
    // fetchOutbox() takes the oldest entries first; the index gives that order.
    db.execute("CREATE INDEX idx_outbox_created ON outbox(createdAt)");
    db.execute("CREATE TABLE groupMember (convID BLOB NOT NULL REFERENCES conversation(convID) ON DELETE CASCADE,"
               " userID BLOB NOT NULL, joinedEpoch INTEGER NOT NULL, leftEpoch INTEGER,"
               " isAdmin BOOLEAN NOT NULL DEFAULT 0, PRIMARY KEY (convID, userID))");
    // Unlike groupMember, this has no reference to conversation: deleting a conversation leaves
    // its rows here, and the wipe has to name the table itself.
    db.execute("CREATE TABLE groupOp (convID BLOB NOT NULL, epoch INTEGER NOT NULL, bytes BLOB NOT NULL,"
               " verifiedAt INTEGER NOT NULL, PRIMARY KEY (convID, epoch))");
}

void v2Attachments(Connection& db)
{
    // The blob id is the key, so a blob is attached to one message only. convID repeats the
    // message's own value without a foreign key, which is why mediaAttachments() compares the two.
    db.execute("CREATE TABLE attachment (blobID BLOB NOT NULL PRIMARY KEY,"
               " msgID BLOB NOT NULL REFERENCES message(msgID) ON DELETE CASCADE, convID BLOB NOT NULL,"
               " idx INTEGER NOT NULL DEFAULT 0, name TEXT, mime TEXT, size INTEGER NOT NULL,"
               " chunks INTEGER NOT NULL, chunkSize INTEGER NOT NULL, localPath TEXT,"
               " state INTEGER NOT NULL DEFAULT 0, error TEXT, updatedAt INTEGER NOT NULL)");
    db.execute("CREATE INDEX idx_attachment_state ON attachment(state, updatedAt)");
    // Serves the join from a message to its files and the cascade when a message is deleted.
    db.execute("CREATE INDEX idx_attachment_msg ON attachment(msgID)");
}

void v3Favorites(Connection& db)
{
    // The source columns are plain values without references, so a favorite outlives the message
    // and conversation it was taken from.
    db.execute("CREATE TABLE favorite (favID BLOB NOT NULL PRIMARY KEY, kind TEXT NOT NULL, title TEXT, body TEXT,"
               " sourceMsgID BLOB, sourceConvID BLOB, sourceSenderID BLOB, sourceSentAt INTEGER, blobID BLOB,"
               " localPath TEXT, sizeBytes INTEGER, tags TEXT, createdAt INTEGER NOT NULL,"
               " updatedAt INTEGER NOT NULL)");
    db.execute("CREATE INDEX idx_favorite_created ON favorite(createdAt)");
    createFullTextTable(db, "favoriteFTS", "favorite", {"title", "body"});
}

void v4Moments(Connection& db)
{
    // length() counts bytes for a blob, so a key of any size but 32 is refused on insert. The
    // primary key allows one key for each owner and epoch.
    db.execute("CREATE TABLE momentEpochKey (ownerUserID BLOB NOT NULL, epochID INTEGER NOT NULL,"
               " mek BLOB NOT NULL CHECK (length(mek) = 32), validFrom INTEGER NOT NULL,"
               " receivedAt INTEGER NOT NULL, PRIMARY KEY (ownerUserID, epochID))");
    db.execute("CREATE TABLE momentPost (postID BLOB NOT NULL PRIMARY KEY, authorUserID BLOB NOT NULL,"
               " epochID INTEGER NOT NULL, createdAt INTEGER NOT NULL, text TEXT, payload BLOB,"
               " sigVerified BOOLEAN NOT NULL DEFAULT 0, fetchedAt INTEGER NOT NULL)");
    // The post id after the time gives posts of the same time a fixed order.
    db.execute("CREATE INDEX idx_momentPost_time ON momentPost(createdAt, postID)");
    // Attachments, comments and likes all hang on the post with a cascade, so deleting the post is
    // enough to remove them.
    db.execute("CREATE TABLE momentAttachment (blobID BLOB NOT NULL PRIMARY KEY,"
               " postID BLOB NOT NULL REFERENCES momentPost(postID) ON DELETE CASCADE,"
               " idx INTEGER NOT NULL DEFAULT 0, localPath TEXT, state INTEGER NOT NULL DEFAULT 0,"
               " w INTEGER, h INTEGER)");
    db.execute("CREATE TABLE momentComment (commentID BLOB NOT NULL PRIMARY KEY,"
               " postID BLOB NOT NULL REFERENCES momentPost(postID) ON DELETE CASCADE,"
               " commenterUserID BLOB NOT NULL, replyToCommentID BLOB, createdAt INTEGER NOT NULL, text TEXT,"
               " sigVerified BOOLEAN NOT NULL DEFAULT 0, attested BOOLEAN NOT NULL DEFAULT 0)");
    // The pair as primary key means one like for each user and post. createdAt is also part of the
    // like's event id, which the trigger in v7MomentActivity puts together.
    db.execute("CREATE TABLE momentLike (postID BLOB NOT NULL REFERENCES momentPost(postID) ON DELETE CASCADE,"
               " likerUserID BLOB NOT NULL, createdAt INTEGER NOT NULL, PRIMARY KEY (postID, likerUserID))");
    createFullTextTable(db, "momentPostFTS", "momentPost", {"text"});
}

void v5ConversationClearWatermark(Connection& db)
{
    // SQLite adds a NOT NULL column only with a default that is not NULL. At 0 nothing is held
    // back, since conversationTakesMessage() checks envelope ids from 1 on. At 40, envelope 40 is
    // refused and 41 is stored.
    db.execute("ALTER TABLE conversation ADD COLUMN clearedThroughEnvID INTEGER NOT NULL DEFAULT 0");
}

void v6ContactPreferences(Connection& db)
{
    // Tags are kept as text, with '[]' as an empty list. The row goes with its contact.
    db.execute("CREATE TABLE contactPreference ("
               " userID BLOB NOT NULL PRIMARY KEY REFERENCES contact(userID) ON DELETE CASCADE,"
               " starred BOOLEAN NOT NULL DEFAULT 0, tags TEXT NOT NULL DEFAULT '[]')");
}

// The activity-metadata and feed-metadata tables share one single-row definition.
std::string singleRowMetadataTable(const char* name)
{
    // As for account, the check on id allows a single row.
    return std::string("CREATE TABLE ") + name
        + " (id INTEGER PRIMARY KEY CHECK (id = 1), enabledAt INTEGER NOT NULL)";
}

void v7MomentActivity(Connection& db)
{
    db.execute(singleRowMetadataTable("momentActivityMetadata"));
    // The triggers below find an event by rebuilding its id, so the code that inserts events has
    // to form it the same way. A comment's event has the comment id in lower-case hex; a like of
    // post 0A by user 0B at 1700 has 'like:0a:0b:1700'. hex() writes upper case, hence the
    // lower(). With any other form the event would stay as it was after a withdrawal.
    db.execute("CREATE TABLE momentActivityEvent (id TEXT NOT NULL PRIMARY KEY,"
               " postID BLOB NOT NULL REFERENCES momentPost(postID) ON DELETE CASCADE,"
               " actorUserID BLOB NOT NULL, kind TEXT NOT NULL CHECK (kind IN ('comment', 'like')),"
               " commentID BLOB, text TEXT, createdAt INTEGER NOT NULL, isRead BOOLEAN NOT NULL DEFAULT 1,"
               " isNotifiable BOOLEAN NOT NULL DEFAULT 0)");
    // Needed for the cascade too: deleting a post looks for its events by postID.
    db.execute("CREATE INDEX idx_momentActivity_post ON momentActivityEvent(postID)");
    db.execute("CREATE INDEX idx_momentActivity_unread ON momentActivityEvent(isNotifiable, isRead)");
    db.execute("CREATE INDEX idx_momentActivity_time ON momentActivityEvent(isNotifiable, createdAt, id)");
    // A withdrawn comment or like keeps its event, read, silent and without text.
    db.execute("CREATE TRIGGER momentActivity_comment_deleted AFTER DELETE ON momentComment BEGIN"
               " UPDATE momentActivityEvent SET isNotifiable = 0, isRead = 1, text = NULL"
               " WHERE id = lower(hex(OLD.commentID)); END;"
               " CREATE TRIGGER momentActivity_like_deleted AFTER DELETE ON momentLike BEGIN"
               " UPDATE momentActivityEvent SET isNotifiable = 0, isRead = 1, text = NULL"
               " WHERE id = 'like:' || lower(hex(OLD.postID)) || ':' || lower(hex(OLD.likerUserID)) || ':'"
               " || OLD.createdAt; END;");
}

void v8MomentFeed(Connection& db)
{
    db.execute(singleRowMetadataTable("momentFeedMetadata"));
    // At most one row for each post, removed with it. A row inserted without a value counts as
    // viewed.
    db.execute("CREATE TABLE momentFeedPost ("
               " postID BLOB NOT NULL PRIMARY KEY REFERENCES momentPost(postID) ON DELETE CASCADE,"
               " isViewed BOOLEAN NOT NULL DEFAULT 1)");
    db.execute("CREATE INDEX idx_momentFeed_viewed ON momentFeedPost(isViewed, postID)");
}

void v9AttachmentViewSync(Connection& db)
{
    // No reference to attachment, so a row can exist before its attachment does and stays when
    // that is deleted.
    db.execute("CREATE TABLE attachmentViewing (blobID BLOB NOT NULL PRIMARY KEY,"
               " localViewed BOOLEAN NOT NULL DEFAULT 0, remoteViewed BOOLEAN NOT NULL DEFAULT 0,"
               " announced BOOLEAN NOT NULL DEFAULT 1)");
    // One column only: that a message id is present is all the table records.
    db.execute("CREATE TABLE attachmentViewSeen (msgID BLOB NOT NULL PRIMARY KEY)");
    db.execute(outboxTable("controlOutbox"));
}

// Control messages used to be stored as chat messages; move their queued envelopes to the
// control outbox, drop the messages and recompute every conversation's preview.
void v10ControlHistory(Connection& db)
{
    // The order of the steps matters. Envelopes are recognised by the kind of their message, so
    // both outbox statements need the message rows and have to run before those are deleted; the
    // previews come last, when only real chat messages are left to choose from.
    const std::string controlKinds = "'receipt','typing','recall','groupMeta','momentsKey'";
    // OR IGNORE skips an envelope whose message id is already in the control outbox instead of
    // failing the migration.
    db.execute("INSERT OR IGNORE INTO controlOutbox SELECT o.* FROM outbox o JOIN message m ON m.msgID = o.msgID"
               " WHERE m.kind IN ("
               + controlKinds + ")");
    db.execute("DELETE FROM outbox WHERE msgID IN (SELECT msgID FROM message WHERE kind IN (" + controlKinds + "))");
    // The delete trigger from v1 takes each removed text out of messageFTS as well.
    db.execute("DELETE FROM message WHERE kind IN (" + controlKinds + ")");
    // The newest message decides, by time and then id, as in recallMessage(). Recalled is tested
    // first because such a message has lost its body and would otherwise fall through to its kind.
    // An image with text shows the text, one without shows the label; a conversation with no
    // messages left gets NULL.
    db.execute("UPDATE conversation SET lastPreview = ("
               " SELECT CASE WHEN m.recalled = 1 THEN '撤回了一条消息'"
               " WHEN m.body IS NOT NULL THEN m.body"
               " WHEN m.kind = 'image' THEN '[图片]'"
               " WHEN m.kind = 'voice' THEN '[语音]'"
               " WHEN m.kind = 'file' THEN '[文件]'"
               " ELSE NULL END"
               " FROM message m WHERE m.convID = conversation.convID"
               " ORDER BY m.sentAt DESC, m.msgID DESC LIMIT 1)");
}

void v11AccountSync(Connection& db)
{
    // Item ids need to be unique only within their domain: the same id in two domains makes two
    // rows.
    db.execute("CREATE TABLE syncItemState (domain INTEGER NOT NULL, itemID BLOB NOT NULL,"
               " rev INTEGER NOT NULL DEFAULT 0, dirty BOOLEAN NOT NULL DEFAULT 0, payload BLOB,"
               " updatedAt INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (domain, itemID))");
    db.execute("CREATE INDEX index_syncItemState_on_dirty ON syncItemState(dirty)");
    // Again a single row, whose since starts at 0.
    db.execute("CREATE TABLE syncCursor (id INTEGER PRIMARY KEY CHECK (id = 1), since INTEGER NOT NULL DEFAULT 0)");
}

void v12DeviceNames(Connection& db)
{
    // No reference to peerDevice, so a name can be stored for a device that is not listed there.
    db.execute("CREATE TABLE deviceName (deviceID BLOB NOT NULL PRIMARY KEY, name TEXT NOT NULL,"
               " updatedAt INTEGER NOT NULL DEFAULT 0)");
}

void v13ProfileAssets(Connection& db)
{
    // One row for each user and kind. blobID and retiredBlobID are separate columns, so a row can
    // hold two blob ids at once, and either may be NULL.
    db.execute("CREATE TABLE profileAsset (userID BLOB NOT NULL, kind TEXT NOT NULL, blobID BLOB, descriptor BLOB,"
               " changedAt INTEGER NOT NULL DEFAULT 0, localPath TEXT, retiredBlobID BLOB,"
               " updatedAt INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (userID, kind))");
}

void v14SyncDeferred(Connection& db)
{
    // Rows already stored get 0, so none of them counts as deferred after the upgrade.
    db.execute("ALTER TABLE syncItemState ADD COLUMN deferred BOOLEAN NOT NULL DEFAULT 0");
    db.execute("CREATE INDEX index_syncItemState_on_deferred ON syncItemState(deferred)");
}

void v15AttachmentThumbnail(Connection& db)
{
    // Existing attachments start with no path and hasThumb at 0.
    db.execute("ALTER TABLE attachment ADD COLUMN thumbPath TEXT");
    db.execute("ALTER TABLE attachment ADD COLUMN hasThumb BOOLEAN NOT NULL DEFAULT 0");
}

void v19MomentKeyGrants(Connection& db)
{
    // One row for each recipient of an owner's epoch; the three-part key keeps the same grant from
    // being stored twice. Only the recipient is tied to contact: deleting that contact drops the
    // grants made to it, not those it owns.
    db.execute("CREATE TABLE momentKeyGrant (ownerUserID BLOB NOT NULL, epochID INTEGER NOT NULL,"
               " recipientUserID BLOB NOT NULL REFERENCES contact(userID) ON DELETE CASCADE,"
               " PRIMARY KEY(ownerUserID, epochID, recipientUserID))");
}

void v20FavoritePin(Connection& db)
{
    // Nullable, so favorites already stored simply have no pin.
    db.execute("ALTER TABLE favorite ADD COLUMN pin BLOB");
    // The pair is the key, so one favorite can have several blobs listed here. Without a reference
    // to favorite, an entry stays after the favorite itself is gone.
    db.execute("CREATE TABLE favoriteBlobDeletion (favID BLOB NOT NULL, blobID BLOB NOT NULL,"
               " PRIMARY KEY (favID, blobID))");
}

// Start-up fails interrupted sends; without this index that statement reads every message.
void v21PendingOutgoingIndex(Connection& db)
{
    // The index holds only rows that meet both conditions, so a message leaves it once its state
    // changes. The planner uses it only for a query that states the same conditions, which is why
    // failStalePendingMessages() writes its states as literals.
    db.execute("CREATE INDEX idx_message_pending_outgoing ON message(msgID) WHERE outgoing = 1 AND state = 0");
}

// A post's media and comments are read by post: without these indexes each read scans the table.
void v22MomentPostIndexes(Connection& db)
{
    // With idx second, a post's media also come out in their order without sorting.
    db.execute("CREATE INDEX idx_momentAttachment_post ON momentAttachment(postID, idx)");
    db.execute("CREATE INDEX idx_momentComment_post ON momentComment(postID, createdAt, commentID)");
}

// The short-text search looks through the newest messages first. This index holds just the time
// and the body, so that walk compares bodies without reading the rows and stops at the limit.
void v23MessageSearchIndex(Connection& db)
{
    // A query has to say recalled = 0 itself to be able to use this index; bodiesContaining() does
    // so in its search of the newest messages.
    db.execute("CREATE INDEX idx_message_search ON message(sentAt, body) WHERE recalled = 0");
}

// One- and two-character searches look up their characters instead of reading every body. The
// messages already stored are indexed after the upgrade, off the migration (see ShortTextIndex).
void v24MessageShortTextIndex(Connection& db)
{
    shortTextIndex::create(db);
}

// Filling that index as messages are stored doubled the cost of every commit of received
// messages: from here on the store indexes new rows after their commits (see ShortTextIndex).
void v25ShortTextIndexedAfterCommits(Connection& db)
{
    // Changes what v24 set up, so it can only run after it.
    shortTextIndex::indexAfterCommits(db);
}

// Indexing each stored page of the feed as its own full-text segment was two fifths of the pages
// its commit wrote: from here on posts are indexed in batches (see MomentPostSearchIndex).
void v26MomentPostsIndexedInBatches(Connection& db)
{
    // Concerns the index over momentPost that v4Moments created with a trigger for each row.
    momentPostSearchIndex::indexInBatches(db);
}

void v27MessageReminders(Connection& db)
{
    // convID is TEXT here, while the other tables keep it as a BLOB, so the two do not compare
    // equal in a join. There is no reference to conversation either: reminders stay when theirs is
    // deleted, until they are deleted themselves or everything is wiped.
    db.execute("CREATE TABLE messageReminder (identifier TEXT PRIMARY KEY NOT NULL, title TEXT NOT NULL,"
               " body TEXT NOT NULL, convID TEXT NOT NULL, dueAt INTEGER NOT NULL)");
}

} // namespace

// Lists the steps in the order they build on each other, so a new one belongs at the end. A step
// that adds a table of user content also needs that table in contentTables, or wipeAllContent()
// will leave its rows behind.
Migrator ChatStore::migrator()
{
    Migrator migrator;
    migrator.registerMigration(QStringLiteral("v1"), v1);
    migrator.registerMigration(QStringLiteral("v2-attachments"), v2Attachments);
    migrator.registerMigration(QStringLiteral("v3-favorites"), v3Favorites);
    migrator.registerMigration(QStringLiteral("v4-moments"), v4Moments);
    migrator.registerMigration(QStringLiteral("v5-conversation-clear-watermark"), v5ConversationClearWatermark);
    migrator.registerMigration(QStringLiteral("v6-contact-preferences"), v6ContactPreferences);
    migrator.registerMigration(QStringLiteral("v7-moment-activity"), v7MomentActivity);
    migrator.registerMigration(QStringLiteral("v8-moment-feed"), v8MomentFeed);
    migrator.registerMigration(QStringLiteral("v9-attachment-view-sync"), v9AttachmentViewSync);
    // Has to follow v9, which creates the control outbox this step moves envelopes into.
    migrator.registerMigration(QStringLiteral("v10-control-history"), v10ControlHistory);
    migrator.registerMigration(QStringLiteral("v11-account-sync"), v11AccountSync);
    migrator.registerMigration(QStringLiteral("v12-device-names"), v12DeviceNames);
    migrator.registerMigration(QStringLiteral("v13-profile-assets"), v13ProfileAssets);
    // Alters the table made by v11, so it cannot move ahead of it.
    migrator.registerMigration(QStringLiteral("v14-sync-deferred"), v14SyncDeferred);
    migrator.registerMigration(QStringLiteral("v15-attachment-thumbnail"), v15AttachmentThumbnail);
    migrator.registerMigration(QStringLiteral("v19-moment-key-grants"), v19MomentKeyGrants);
    migrator.registerMigration(QStringLiteral("v20-favorite-pin"), v20FavoritePin);
    migrator.registerMigration(QStringLiteral("v21-pending-outgoing-index"), v21PendingOutgoingIndex);
    migrator.registerMigration(QStringLiteral("v22-moment-post-indexes"), v22MomentPostIndexes);
    migrator.registerMigration(QStringLiteral("v23-message-search-index"), v23MessageSearchIndex);
    migrator.registerMigration(QStringLiteral("v24-message-short-text-index"), v24MessageShortTextIndex);
    migrator.registerMigration(QStringLiteral("v25-short-text-indexed-after-commits"), v25ShortTextIndexedAfterCommits);
    migrator.registerMigration(QStringLiteral("v26-moment-posts-indexed-in-batches"), v26MomentPostsIndexedInBatches);
    migrator.registerMigration(QStringLiteral("v27-message-reminders"), v27MessageReminders);
    return migrator;
}

} // namespace tessarin

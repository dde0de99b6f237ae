// Posts the user is involved in, feed positions, the media rows of posts and the comment cache.
#include "TessarinStorage/ChatStore/ChatStore.h"

#include "TessarinStorage/ChatStore/ChatStoreAccess.h"
#include "TessarinStorage/Social/NamedArguments.h"

#include <QSet>

namespace tessarin {

// Collects the posts that `me` wrote, commented on or liked, newest first. The post itself and the
// user's comment must have sigVerified = 1, while a like counts without such a check. Because
// EXISTS only tests for a match, a post the user both liked and commented on three times still
// comes out once.
std::vector<PostID> ChatStore::fetchInvolvedMomentPostIDs(const UserID& me) const
{
    return read([&me](Connection& db) {
        Statement select = db.prepare(
            "SELECT p.postID FROM momentPost p WHERE p.sigVerified = 1 AND (p.authorUserID = :me"
            " OR EXISTS (SELECT 1 FROM momentComment c WHERE c.postID = p.postID"
            " AND c.commenterUserID = :me AND c.sigVerified = 1)"
            " OR EXISTS (SELECT 1 FROM momentLike l WHERE l.postID = p.postID AND l.likerUserID = :me)"
            ") ORDER BY p.createdAt DESC, p.postID DESC");
        // SQLite gives repeated uses of one parameter name the same slot, so a single bind fills
        // all three :me places.
        bindNamed(select, ":me", me);
        std::vector<PostID> ids;
        while (select.step())
            ids.push_back(select.get<PostID>("postID"));
        return ids;
    });
}

// Gives the post's 1-based place in the feed order by counting the posts that sort at or before
// it. With posts at times 30, 20 and 10, the one at 20 joins with 30 and with itself, giving 2.
// Equal times are settled by postID, the larger first, as in fetchMomentPosts.
std::optional<qint64> ChatStore::fetchMomentPostFeedPosition(const PostID& postID) const
{
    const qint64 position = read([&postID](Connection& db) {
        return db
            .fetchValue<qint64>("SELECT COUNT(*) FROM momentPost AS target"
                                " JOIN momentPost AS preceding"
                                " ON preceding.createdAt > target.createdAt"
                                " OR (preceding.createdAt = target.createdAt AND preceding.postID >= target.postID)"
                                " WHERE target.postID = ?",
                                postID)
            .value_or(0);
    });
    // The >= on postID makes a stored post count itself, so 0 means that no post has this ID.
    if (position < 1)
        return std::nullopt;
    return position;
}

// Works on the caller's connection instead of opening a write of its own, so it can be one step of
// a larger write. An incoming record that brings its own localPath, or a blobID stored under
// another post, is saved just as given.
void storeMomentAttachment(Connection& db, MomentAttachmentRecord record)
{
    // Re-storing a fetched post never forgets a medium already on disk or being fetched.
    if (const auto stored = fetchRecordByKey<MomentAttachmentRecord>(db, record.blobID);
        stored && stored->postID == record.postID && !record.localPath) {
        // The stored path may itself be empty. Its state is still taken over, so a download under
        // way is not set back to the state of the incoming record.
        record.localPath = stored->localPath;
        record.state = stored->state;
        // Width and height are filled in one by one: a size in the incoming record wins, and a
        // missing one falls back to the stored value.
        if (!record.w)
            record.w = stored->w;
        if (!record.h)
            record.h = stored->h;
    }
    saveRecord(db, record);
}

void ChatStore::saveMomentAttachment(MomentAttachmentRecord record)
{
    write([&record](Connection& db) { storeMomentAttachment(db, std::move(record)); });
}

std::vector<MomentAttachmentRecord> ChatStore::fetchMomentAttachments(const PostID& postID) const
{
    return read([&postID](Connection& db) {
        return fetchRecords<MomentAttachmentRecord>(db, "postID = ? ORDER BY idx ASC", postID);
    });
}

std::optional<MomentAttachmentRecord> ChatStore::fetchMomentAttachment(const BlobID& blobID) const
{
    return read([&blobID](Connection& db) { return fetchRecordByKey<MomentAttachmentRecord>(db, blobID); });
}

std::vector<MomentAttachmentRecord> ChatStore::fetchMomentAttachmentsToDownload(int limit) const
{
    return read([limit](Connection& db) {
        // No order is given, so callers must not rely on which of the matching rows a small limit
        // returns.
        return fetchRecords<MomentAttachmentRecord>(db, "state IN (0, 1, 3) LIMIT ?", rowLimit(limit));
    });
}

std::vector<MomentAttachmentRecord> ChatStore::fetchAllMomentAttachments() const
{
    return read(
        [](Connection& db) { return fetchRecords<MomentAttachmentRecord>(db, "ORDER BY postID ASC, idx ASC"); });
}

void ChatStore::updateMomentAttachmentState(const BlobID& blobID, qint64 state, const std::optional<QString>& localPath)
{
    write([&](Connection& db) {
        // A null localPath keeps the stored path through COALESCE, so this method can change the
        // state alone but cannot clear a path.
        db.execute("UPDATE momentAttachment SET state = ?, localPath = COALESCE(?, localPath) WHERE blobID = ?", state,
                   localPath, blobID);
    });
}

void ChatStore::deleteMomentComment(const CommentID& commentID, const PostID& postID)
{
    write([&](Connection& db) {
        db.execute("DELETE FROM momentComment WHERE commentID = ? AND postID = ?", commentID, postID);
    });
}

// Drops the cached comments of a post that were asked about but not reported as existing. With a,
// b and c requested and a and c existing, b is deleted. Cached comments outside `requested` stay
// untouched.
void ChatStore::reconcileMomentComments(const PostID& postID, const std::vector<CommentID>& requested,
                                        const std::vector<CommentID>& existing)
{
    const QSet<CommentID> asked(requested.begin(), requested.end());
    const QSet<CommentID> present(existing.begin(), existing.end());
    // An answer naming a comment that was not asked about is rejected as a whole, before anything
    // is deleted.
    if (!asked.contains(present))
        throw MomentCommentCacheError(MomentCommentCacheError::Kind::invalidPresenceResponse);
    const QSet<CommentID> missing = asked - present;
    if (missing.isEmpty())
        return;
    write([&](Connection& db) {
        Statement remove = db.prepare("DELETE FROM momentComment WHERE postID = ? AND commentID = ?");
        for (const CommentID& commentID : missing) {
            // SQLite refuses new bindings on a statement that has been stepped and not reset, so
            // the reset comes before each bind.
            remove.reset();
            remove.bindAll(postID, commentID);
            remove.run();
        }
    });
}

} // namespace tessarin

// Stored moments posts, comments and likes, and the feed's pages.
#include "TessarinStorage/ChatStore/ChatStore.h"

#include "TessarinStorage/ChatStore/ChatStoreAccess.h"

#include <QHash>
#include <QSet>

namespace tessarin {

void ChatStore::saveMomentPost(const MomentPostRecord& post)
{
    write([&post](Connection& db) { saveRecord(db, post); });
}

std::optional<MomentPostRecord> ChatStore::fetchMomentPost(const PostID& postID) const
{
    return read([&postID](Connection& db) { return fetchRecordByKey<MomentPostRecord>(db, postID); });
}

// Returns one page of the feed, newest first. For the next page the caller passes the last post of
// the previous one as `before`, of which only createdAt and postID are used. Without `before` the
// page starts at the newest post, and without `author` it covers every author.
std::vector<MomentPostRecord> ChatStore::fetchMomentPosts(int limit, const std::optional<MomentPostRecord>& before,
                                                          const std::optional<UserID>& author) const
{
    // Keyset paging on (createdAt, postID): posts with equal times are neither skipped nor repeated.
    // A row value lets the time index start at the cursor instead of walking every newer post.
    std::string condition;
    // Only fixed text goes into the SQL. The values are bound further down, in the order in which
    // their placeholders are added here.
    if (author)
        condition += "authorUserID = ?";
    if (before)
        condition += std::string(author ? " AND " : "") + "(createdAt, postID) < (?, ?)";
    std::string sql = "SELECT * FROM momentPost";
    if (!condition.empty())
        sql += " WHERE " + condition;
    // The sort must use the same columns and direction as the cursor comparison, otherwise pages
    // would overlap or leave gaps.
    sql += " ORDER BY createdAt DESC, postID DESC LIMIT ?";
    return read([&](Connection& db) {
        Statement select = db.prepare(sql);
        // The running index keeps values and placeholders aligned when a filter is absent. With a
        // cursor but no author, createdAt, postID and the limit take 1, 2 and 3; with an author
        // but no cursor, the limit takes 2.
        int index = 0;
        if (author)
            select.bind(++index, *author);
        if (before) {
            select.bind(++index, before->createdAt);
            select.bind(++index, before->postID);
        }
        select.bind(++index, rowLimit(limit));
        std::vector<MomentPostRecord> posts;
        while (select.step())
            posts.push_back(readRecord<MomentPostRecord>(select));
        return posts;
    });
}

std::unique_ptr<ValueObservation<std::vector<MomentPostRecord>>> ChatStore::observeMomentPosts() const
{
    // Each observed value is the whole feed, without limit or cursor, in the same order as the
    // pages.
    return observe<std::vector<MomentPostRecord>>({"momentPost"}, [](Connection& db) {
        return fetchRecords<MomentPostRecord>(db, "ORDER BY createdAt DESC, postID DESC");
    });
}

void ChatStore::removeMomentPost(const PostID& postID)
{
    write([&postID](Connection& db) { deleteRecordByKey<MomentPostRecord>(db, postID); });
}

void ChatStore::saveMomentComment(const MomentCommentRecord& comment)
{
    write([&comment](Connection& db) { saveRecord(db, comment); });
}

std::vector<MomentCommentRecord> ChatStore::fetchMomentComments(const PostID& postID) const
{
    return read([&postID](Connection& db) {
        // Oldest first; commentID settles equal times, so the order stays the same between calls.
        return fetchRecords<MomentCommentRecord>(db, "postID = ? ORDER BY createdAt ASC, commentID ASC", postID);
    });
}

void ChatStore::markMomentCommentAttested(const CommentID& commentID)
{
    write([&commentID](Connection& db) {
        db.execute("UPDATE momentComment SET attested = 1 WHERE commentID = ?", commentID);
    });
}

void ChatStore::saveMomentLike(const MomentLikeRecord& like)
{
    write([&like](Connection& db) { saveRecord(db, like); });
}

void ChatStore::removeMomentLike(const PostID& postID, const UserID& likerUserID)
{
    // A like is keyed by post and user together, in that order, so a user has at most one stored
    // like per post.
    write([&](Connection& db) { deleteRecordByKey<MomentLikeRecord>(db, postID, likerUserID); });
}

std::vector<MomentLikeRecord> ChatStore::fetchMomentLikes(const PostID& postID) const
{
    return read([&postID](Connection& db) {
        return fetchRecords<MomentLikeRecord>(db, "postID = ? ORDER BY createdAt ASC, likerUserID ASC", postID);
    });
}

// Makes the stored likes of one post equal to `likes`. The list is checked in full before the
// write begins, so a bad one changes nothing. An empty list is valid and removes all likes of the
// post.
void ChatStore::replaceMomentLikes(const PostID& postID, const std::vector<MomentLikeRecord>& likes)
{
    QHash<UserID, MomentLikeRecord> snapshot;
    for (const MomentLikeRecord& like : likes) {
        // Each like must belong to this post and each user may appear only once; a single
        // violation rejects the whole list.
        if (like.postID != postID || snapshot.contains(like.likerUserID))
            throw MomentLikeSnapshotError(MomentLikeSnapshotError::Kind::invalidSnapshot);
        snapshot.insert(like.likerUserID, like);
    }
    write([&](Connection& db) {
        // Only what differs is written; a like whose time changed is deleted and inserted again,
        // which retires its old activity event.
        QSet<UserID> unchanged;
        // The stored likes are read into a vector first, so deleting rows in the loop does not
        // disturb a query still running.
        for (const MomentLikeRecord& stored : fetchRecords<MomentLikeRecord>(db, "postID = ?", postID)) {
            const auto wanted = snapshot.constFind(stored.likerUserID);
            // Only the time is compared. With A at 5 and B at 7 stored, and A at 5, B at 9 and C
            // at 3 wanted, A is left alone, B is deleted and saved again, and C is only saved.
            if (wanted != snapshot.constEnd() && wanted->createdAt == stored.createdAt)
                unchanged.insert(stored.likerUserID);
            else
                deleteRecordByKey<MomentLikeRecord>(db, stored.postID, stored.likerUserID);
        }
        // Runs after all deletions, so a like with a changed time finds no old row and is a true
        // insert.
        for (const MomentLikeRecord& like : snapshot) {
            if (!unchanged.contains(like.likerUserID))
                saveRecord(db, like);
        }
    });
}

ChatStore::MomentInteractionCounts ChatStore::countMomentInteractions(const PostID& postID) const
{
    return read([&postID](Connection& db) {
        // The fields are filled by position, likes first and then comments. Comments count here
        // whatever their sigVerified value.
        return MomentInteractionCounts{
            db.fetchValue<qint64>("SELECT COUNT(*) FROM momentLike WHERE postID = ?", postID).value_or(0),
            db.fetchValue<qint64>("SELECT COUNT(*) FROM momentComment WHERE postID = ?", postID).value_or(0)};
    });
}

} // namespace tessarin

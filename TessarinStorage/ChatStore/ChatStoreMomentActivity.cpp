// Comments and likes that concern the user, derived from the stored interactions.
#include "TessarinStorage/ChatStore/ChatStore.h"

#include "TessarinStorage/ChatStore/ChatStoreAccess.h"
#include "TessarinStorage/Social/NamedArguments.h"

#include <string>

namespace tessarin {

namespace {

// Turns stored comments and likes into rows of momentActivityEvent, and serves the activity list
// and its unread counts from those rows. initializeMomentActivity has to run before the first
// refresh: it writes the metadata row with the start time that refreshMomentActivity reads back,
// and a refresh without it throws. A refresh adds events not yet recorded, then silences those
// that no longer qualify. The list, the counts and the mark-read methods look only at rows with
// isNotifiable = 1, so a new comment or like shows up there after the next refresh, not when it is
// stored.
std::optional<qint64> activityEnabledAt(Connection& db)
{
    return db.fetchValue<qint64>("SELECT enabledAt FROM momentActivityMetadata WHERE id = 1");
}

// One event per verified comment and per like, on verified posts only.
const std::string kCurrentEvents =
    "currentEvents AS ("
    " SELECT lower(hex(c.commentID)) AS id, c.postID, c.commenterUserID AS actorUserID,"
    " 'comment' AS kind, c.commentID, c.text, c.createdAt"
    " FROM momentComment c JOIN momentPost p ON p.postID = c.postID"
    " WHERE c.sigVerified = 1 AND p.sigVerified = 1"
    " UNION ALL"
    " SELECT 'like:' || lower(hex(l.postID)) || ':' || lower(hex(l.likerUserID)) || ':' || l.createdAt,"
    " l.postID, l.likerUserID, 'like', NULL, NULL, l.createdAt"
    " FROM momentLike l JOIN momentPost p ON p.postID = l.postID WHERE p.sigVerified = 1)";

// When the user first took part in each post, by a verified comment or a like.
const std::string kParticipation =
    "participation AS ("
    " SELECT postID, MIN(createdAt) AS firstAt FROM ("
    " SELECT postID, createdAt FROM momentComment WHERE commenterUserID = :me AND sigVerified = 1"
    " UNION ALL"
    " SELECT postID, createdAt FROM momentLike WHERE likerUserID = :me"
    " ) GROUP BY postID)";

// Both inserts select their values in exactly this order; a column added here has to be added to
// each SELECT as well.
const char* const kEventColumns = "(id, postID, actorUserID, kind, commentID, text, createdAt, isRead, isNotifiable)";

// SQLite treats repeated uses of one name as a single parameter, so one bind fills every :me or
// :enabledAt in the text.
void runWithMeAndEnabledAt(Connection& db, const std::string& sql, const UserID& me, qint64 enabledAt)
{
    Statement statement = db.prepare(sql);
    bindNamed(statement, ":me", me);
    bindNamed(statement, ":enabledAt", enabledAt);
    statement.run();
}

} // namespace

// Recording the existing events now is what keeps them silent: a later refresh finds their ids
// taken and ignores them, even if one carries a createdAt after the start time.
void ChatStore::initializeMomentActivity(qint64 now)
{
    write([now](Connection& db) {
        // A repeated call keeps the first start time. Moving it forward would make the next
        // refresh silence the events between the two times.
        if (activityEnabledAt(db))
            return;
        db.execute("INSERT INTO momentActivityMetadata(id, enabledAt) VALUES(1, ?)", now);
        // What exists when tracking starts is recorded as seen and never notified.
        db.execute("WITH " + kCurrentEvents + " INSERT OR IGNORE INTO momentActivityEvent" + kEventColumns
                   + " SELECT id, postID, actorUserID, kind, commentID, NULL, createdAt, 1, 0 FROM currentEvents");
    });
}

// Say tracking began at 100 and the user liked someone else's post at 200. Another user's comment
// there at 150 is stored silent, one at 250 notifies; on the user's own post the one at 150
// notifies too. A like's id contains its time, so liking again at another time is a new event.
// Participation is worked out anew on each run: if the user liked at 200 and commented at 300,
// withdrawing the like moves firstAt to 300 and silences an event from 250.
void ChatStore::refreshMomentActivity(const UserID& me)
{
    write([&me](Connection& db) {
        const auto enabledAt = activityEnabledAt(db);
        if (!enabledAt)
            throw MomentActivityError(MomentActivityError::Kind::notInitialized);

        // Notifiability is decided once, when an event is first seen; read flags survive.
        runWithMeAndEnabledAt(
            db,
            "WITH " + kParticipation + ", " + kCurrentEvents
                + ", eligible AS ("
                  " SELECT e.*, (e.actorUserID != :me AND e.createdAt >= :enabledAt"
                  " AND (p.authorUserID = :me OR (a.firstAt IS NOT NULL AND e.createdAt >= a.firstAt))) AS notify"
                  " FROM currentEvents e JOIN momentPost p ON p.postID = e.postID"
                  " LEFT JOIN participation a ON a.postID = e.postID)"
                  " INSERT OR IGNORE INTO momentActivityEvent"
                + kEventColumns
                + " SELECT id, postID, actorUserID, kind, commentID, CASE WHEN notify THEN text ELSE NULL END,"
                  " createdAt, NOT notify, notify FROM eligible",
            me, *enabledAt);

        // Withdrawn events stay, read and silent, so they are not inserted again.
        runWithMeAndEnabledAt(
            db,
            "WITH " + kParticipation
                + " UPDATE momentActivityEvent AS event SET isNotifiable = 0, isRead = 1, text = NULL"
                  " WHERE isNotifiable = 1 AND (actorUserID = :me OR createdAt < :enabledAt"
                  " OR NOT EXISTS (SELECT 1 FROM momentPost p LEFT JOIN participation a ON a.postID = p.postID"
                  " WHERE p.postID = event.postID AND p.sigVerified = 1"
                  " AND (p.authorUserID = :me OR (a.firstAt IS NOT NULL AND event.createdAt >= a.firstAt)))"
                  " OR (kind = 'comment' AND NOT EXISTS (SELECT 1 FROM momentComment c"
                  " WHERE c.commentID = event.commentID AND c.postID = event.postID"
                  " AND c.commenterUserID = event.actorUserID AND c.createdAt = event.createdAt"
                  " AND c.sigVerified = 1))"
                  " OR (kind = 'like' AND NOT EXISTS (SELECT 1 FROM momentLike l"
                  " WHERE l.postID = event.postID AND l.likerUserID = event.actorUserID"
                  " AND l.createdAt = event.createdAt)))",
            me, *enabledAt);
    });
}

// Unread events sort first, so the limit of 100 drops read ones before unread ones. The id settles
// ties in createdAt and keeps the order stable.
std::vector<MomentActivityNotificationRecord> ChatStore::fetchMomentActivity() const
{
    return read([](Connection& db) {
        return db.fetchAll("SELECT id, postID, actorUserID, kind, text, createdAt, isRead"
                                      " FROM momentActivityEvent WHERE isNotifiable = 1"
                                      " ORDER BY isRead ASC, createdAt DESC, id DESC LIMIT 100",
                           &readRecord<MomentActivityNotificationRecord>);
    });
}

// Not capped like the list: with 130 unread events this gives 130 while fetchMomentActivity
// returns 100.
qint64 ChatStore::countUnreadMomentActivity() const
{
    return read([](Connection& db) {
        return db.fetchValue<qint64>("SELECT COUNT(*) FROM momentActivityEvent WHERE isNotifiable = 1 AND isRead = 0")
            .value_or(0);
    });
}

// Counts the unread events on the user's own posts and the replies to the user's verified
// comments, leaving out those that merely share a post with the user. A like has no commentID, so
// it counts only through the post's author. The join also drops events whose post is no longer
// stored, which countUnreadMomentActivity includes until a refresh silences them.
qint64 ChatStore::countDirectUnreadMomentActivity(const UserID& me) const
{
    return read([&me](Connection& db) {
        Statement count = db.prepare(
            "SELECT COUNT(*) FROM momentActivityEvent e JOIN momentPost p USING(postID)"
            " WHERE e.isNotifiable = 1 AND e.isRead = 0 AND (p.authorUserID = :me"
            " OR EXISTS (SELECT 1 FROM momentComment c JOIN momentComment target"
            " ON target.commentID = c.replyToCommentID AND target.postID = c.postID"
            " WHERE c.commentID = e.commentID AND c.postID = e.postID"
            " AND c.sigVerified = 1 AND target.sigVerified = 1 AND target.commenterUserID = :me))");
        bindNamed(count, ":me", me);
        return count.step() ? count.get<std::optional<qint64>>(0).value_or(0) : qint64(0);
    });
}

void ChatStore::markMomentPostActivityRead(const PostID& postID)
{
    write([&postID](Connection& db) {
        db.execute("UPDATE momentActivityEvent SET isRead = 1 WHERE postID = ? AND isNotifiable = 1", postID);
    });
}

// Reaches recorded events only; a comment stored since the last refresh still arrives unread with
// the next one.
void ChatStore::markAllMomentActivityRead()
{
    write([](Connection& db) {
        db.execute("UPDATE momentActivityEvent SET isRead = 1 WHERE isNotifiable = 1 AND isRead = 0");
    });
}

} // namespace tessarin

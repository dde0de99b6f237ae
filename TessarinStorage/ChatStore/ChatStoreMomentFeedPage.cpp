// Pages of the feed: a fetched page stored in one transaction, and the media, comments and likes
// of the newest posts each in one read, for rebuilding a loaded page without a read per post.
#include "TessarinStorage/ChatStore/ChatStore.h"

#include "TessarinStorage/ChatStore/ChatStoreAccess.h"
#include "TessarinStorage/ChatStore/MomentPostSearchIndex.h"

namespace tessarin {

namespace {

// The ids of the `limit` newest posts in feed order.
constexpr const char* newestPosts =
    "postID IN (SELECT postID FROM momentPost ORDER BY createdAt DESC, postID DESC LIMIT ?)";

// Posts written by one statement. The full-text index writes its pending rows out at the start
// and end of every statement; one statement per page rather than per post saves that work.
constexpr std::size_t postsPerStatement = 200;

// As saveRecord for each post in turn: the row with a post's id is updated in place (never
// deleted, so its media and comments stay), a new id inserted.
void upsertPosts(Connection& db, std::vector<MomentPostRecord>::const_iterator first,
                 std::vector<MomentPostRecord>::const_iterator last)
{
    const detail::RecordSql& sql = detail::recordSql<MomentPostRecord>();
    std::string text = sql.insert;
    for (auto post = first + 1; post < last; ++post)
        text += ", " + sql.valuesRow;
    text += sql.upsert.substr(sql.insert.size());
    Statement statement = db.prepare(text);
    int next = 1;
    for (auto post = first; post < last; ++post)
        next = bindRecord(statement, *post, next);
    statement.run();
}

} // namespace

void ChatStore::saveMomentPostPage(const std::vector<MomentPostRecord>& posts,
                                   const std::vector<MomentAttachmentRecord>& attachments)
{
    if (posts.empty() && attachments.empty())
        return;
    // The server still holds the page: a power cut that loses it costs a fetch, not data.
    withPool()->writeUnsynced([&](Connection& db) {
        momentPostSearchIndex::lowerMarkToNewestPost(db);
        for (auto first = posts.begin(); first < posts.end();) {
            const auto last = posts.end() - first > std::ptrdiff_t(postsPerStatement) ? first + postsPerStatement : posts.end();
            upsertPosts(db, first, last);
            first = last;
        }
        for (const MomentAttachmentRecord& attachment : attachments)
            storeMomentAttachment(db, attachment);
        // The store's indexer takes the posts up once the pages stop coming.
        momentPostSearchIndex::indexWaitingPostsIfMany(db);
    });
}

std::vector<MomentAttachmentRecord> ChatStore::fetchMomentFeedAttachments(int limit) const
{
    return read([limit](Connection& db) {
        return fetchRecords<MomentAttachmentRecord>(db, std::string(newestPosts) + " ORDER BY postID, idx ASC", limit);
    });
}

std::vector<MomentCommentRecord> ChatStore::fetchMomentFeedComments(int limit) const
{
    return read([limit](Connection& db) {
        return fetchRecords<MomentCommentRecord>(
            db, std::string(newestPosts) + " ORDER BY postID, createdAt ASC, commentID ASC", limit);
    });
}

std::vector<MomentLikeRecord> ChatStore::fetchMomentFeedLikes(int limit) const
{
    return read([limit](Connection& db) {
        return fetchRecords<MomentLikeRecord>(
            db, std::string(newestPosts) + " ORDER BY postID, createdAt ASC, likerUserID ASC", limit);
    });
}

} // namespace tessarin

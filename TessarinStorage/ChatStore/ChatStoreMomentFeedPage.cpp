// Pages of the feed: a fetched page stored in one transaction, and the media, comments and likes
// of the newest posts each in one read, for rebuilding a loaded page without a read per post.
#include "TessarinStorage/ChatStore/ChatStore.h"

#include "TessarinStorage/ChatStore/ChatStoreAccess.h"

namespace tessarin {

namespace {

// The ids of the `limit` newest posts in feed order.
constexpr const char* newestPosts =
    "postID IN (SELECT postID FROM momentPost ORDER BY createdAt DESC, postID DESC LIMIT ?)";

} // namespace

void ChatStore::saveMomentPostPage(const std::vector<MomentPostRecord>& posts,
                                   const std::vector<MomentAttachmentRecord>& attachments)
{
    if (posts.empty() && attachments.empty())
        return;
    write([&](Connection& db) {
        for (const MomentPostRecord& post : posts)
            saveRecord(db, post);
        for (const MomentAttachmentRecord& attachment : attachments)
            storeMomentAttachment(db, attachment);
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

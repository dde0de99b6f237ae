#pragma once

// Moments posts written straight into a store, for the benchmarks that start from many of them.

#include "TessarinKit/Moments/MomentPostPayload.h"
#include "TessarinStorage/ChatStore/Records/RecordStatements.h"
#include "TessarinStorage/Database/Connection.h"

#include <vector>

namespace tessarin::bench {

// The post `post` (its id, author, time and text set) with `images` pictures of 1280×960 kept at
// moments/<blob>.jpg in the vault, `likes` likes and `comments` comments, each replying to the one
// before, from the friends in turn from `p`. Returns the pictures' vault paths, whose files the
// caller writes.
inline std::vector<QString> insertMomentPost(Connection& db, MomentPostRecord post, int images, int likes, int comments,
                                             const std::vector<UserID>& friends, int p)
{
    MomentPostPayload payload;
    payload.text = post.text;
    payload.images.emplace();
    std::vector<MomentAttachmentRecord> media;
    std::vector<QString> files;
    for (int i = 0; i < images; ++i) {
        MessagePayload::Attachment image;
        image.blobId = BlobID::random().hex();
        image.w = 1280;
        image.h = 960;
        payload.images->append(image);
        MomentAttachmentRecord row;
        row.blobID = BlobID::fromHex(image.blobId);
        row.postID = post.postID;
        row.idx = i;
        row.state = MomentAttachmentRecord::present;
        row.localPath = QStringLiteral("moments/%1.jpg").arg(image.blobId);
        files.push_back(*row.localPath);
        media.push_back(row);
    }
    post.sigVerified = true;
    post.payload = payload.encoded();
    insertRecord(db, post);
    for (const MomentAttachmentRecord& row : media)
        insertRecord(db, row);
    for (int l = 0; l < likes; ++l)
        insertRecord(db, MomentLikeRecord{post.postID, friends[std::size_t(p + l) % friends.size()], post.createdAt + l});
    std::optional<CommentID> previous;
    for (int c = 0; c < comments; ++c) {
        MomentCommentRecord comment;
        comment.commentID = CommentID::random();
        comment.postID = post.postID;
        comment.commenterUserID = friends[std::size_t(p + c + 7) % friends.size()];
        comment.replyToCommentID = previous;
        comment.createdAt = post.createdAt + 10 + c;
        comment.text = QStringLiteral("评论 %1").arg(c);
        comment.sigVerified = true;
        insertRecord(db, comment);
        previous = comment.commentID;
    }
    return files;
}

} // namespace tessarin::bench

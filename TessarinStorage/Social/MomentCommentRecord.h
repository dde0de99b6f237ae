/*
 * Holds a comment with its place in a reply thread and the two verdicts on its origin, and maps
 * these members to the columns of `momentComment`.
 */
#pragma once

#include "TessarinCore/Identifiers/TypedID.h"
#include "TessarinStorage/ChatStore/Records/RecordSchema.h"

#include <QString>

#include <optional>

namespace tessarin {

// A comment on a post; one row of `momentComment`.
struct MomentCommentRecord {
    CommentID commentID;
    PostID postID;
    UserID commenterUserID;
    // Refers to another comment by its ID; empty when the comment names none.
    std::optional<CommentID> replyToCommentID;
    qint64 createdAt = 0;
    std::optional<QString> text;
    // Both flags start as false, so a record claims a check only after code has set it. They are
    // separate columns, and either can be true without the other.
    bool sigVerified = false;
    bool attested = false; // the post author vouched for the comment

    // Refers into the record, so the reference must not outlive it.
    const CommentID& id() const { return commentID; }
    friend bool operator==(const MomentCommentRecord&, const MomentCommentRecord&) = default;
};

template <>
struct RecordSchema<MomentCommentRecord> {
    static constexpr const char* table = "momentComment";
    static constexpr auto columns = std::tuple{
        column("commentID", &MomentCommentRecord::commentID),
        column("postID", &MomentCommentRecord::postID),
        column("commenterUserID", &MomentCommentRecord::commenterUserID),
        column("replyToCommentID", &MomentCommentRecord::replyToCommentID),
        column("createdAt", &MomentCommentRecord::createdAt),
        column("text", &MomentCommentRecord::text),
        column("sigVerified", &MomentCommentRecord::sigVerified),
        column("attested", &MomentCommentRecord::attested),
    };
    static constexpr std::array<const char*, 1> key{"commentID"};
};

} // namespace tessarin

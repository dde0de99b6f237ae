/*
 * Records who liked which post and when, and maps these members to the columns of `momentLike`.
 */
#pragma once

#include "TessarinCore/Identifiers/TypedID.h"
#include "TessarinStorage/ChatStore/Records/RecordSchema.h"

namespace tessarin {

// One user's like of a post; one row of `momentLike`.
struct MomentLikeRecord {
    PostID postID;
    UserID likerUserID;
    qint64 createdAt = 0;

    friend bool operator==(const MomentLikeRecord&, const MomentLikeRecord&) = default;
};

template <>
struct RecordSchema<MomentLikeRecord> {
    static constexpr const char* table = "momentLike";
    static constexpr auto columns = std::tuple{
        column("postID", &MomentLikeRecord::postID),
        column("likerUserID", &MomentLikeRecord::likerUserID),
        column("createdAt", &MomentLikeRecord::createdAt),
    };
    // Likes of one post by two users have different keys; a second like by the same user has the
    // same key.
    static constexpr std::array<const char*, 2> key{"postID", "likerUserID"};
};

} // namespace tessarin

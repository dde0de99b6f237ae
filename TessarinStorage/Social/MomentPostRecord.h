/*
 * Holds a post's content together with its author, epoch and fetch time, and maps these members to
 * the columns of `momentPost`.
 */
#pragma once

#include "TessarinCore/Identifiers/TypedID.h"
#include "TessarinStorage/ChatStore/Records/RecordSchema.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace tessarin {

// A stored moments post; one row of `momentPost`. The feed order is createdAt, then postID,
// both descending.
struct MomentPostRecord {
    PostID postID;
    UserID authorUserID;
    // Together with authorUserID this corresponds to the two-part key of MomentEpochKeyRecord.
    qint64 epochID = 0;
    // Equal times are settled by postID: posts (100, a), (100, b) and (200, c) are listed as c, b,
    // a.
    qint64 createdAt = 0;
    std::optional<QString> text;
    std::optional<QByteArray> payload;
    bool sigVerified = false;
    qint64 fetchedAt = 0;

    const PostID& id() const { return postID; }
    // Includes fetchedAt, so the same post fetched at another time compares as different.
    friend bool operator==(const MomentPostRecord&, const MomentPostRecord&) = default;
};

template <>
struct RecordSchema<MomentPostRecord> {
    static constexpr const char* table = "momentPost";
    static constexpr auto columns = std::tuple{
        column("postID", &MomentPostRecord::postID),
        column("authorUserID", &MomentPostRecord::authorUserID),
        column("epochID", &MomentPostRecord::epochID),
        column("createdAt", &MomentPostRecord::createdAt),
        column("text", &MomentPostRecord::text),
        column("payload", &MomentPostRecord::payload),
        column("sigVerified", &MomentPostRecord::sigVerified),
        column("fetchedAt", &MomentPostRecord::fetchedAt),
    };
    static constexpr std::array<const char*, 1> key{"postID"};
};

} // namespace tessarin

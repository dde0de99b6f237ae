/*
 * Describes an attachment's place in a post, its local file and its download state, and maps these
 * members to the columns of `momentAttachment`.
 */
#pragma once

#include "TessarinCore/Identifiers/TypedID.h"
#include "TessarinStorage/ChatStore/Records/RecordSchema.h"

#include <QString>

#include <optional>

namespace tessarin {

// One image or video of a post; one row of `momentAttachment`.
struct MomentAttachmentRecord {
    // Download states. 2 and 4 are final.
    enum State : qint64 {
        // These numbers are what the `state` column holds, so renumbering them would change the
        // meaning of rows already stored.
        notLoaded = 0,
        downloading = 1,
        present = 2,
        failed = 3,
        goneFromServer = 4,
    };

    BlobID blobID;
    PostID postID;
    qint64 idx = 0;
    std::optional<QString> localPath;
    // Kept as a plain integer, so the type itself does not limit it to the State values.
    qint64 state = notLoaded;
    std::optional<qint64> w;
    std::optional<qint64> h;

    const BlobID& id() const { return blobID; }
    friend bool operator==(const MomentAttachmentRecord&, const MomentAttachmentRecord&) = default;
};

template <>
struct RecordSchema<MomentAttachmentRecord> {
    static constexpr const char* table = "momentAttachment";
    static constexpr auto columns = std::tuple{
        column("blobID", &MomentAttachmentRecord::blobID),
        column("postID", &MomentAttachmentRecord::postID),
        column("idx", &MomentAttachmentRecord::idx),
        column("localPath", &MomentAttachmentRecord::localPath),
        column("state", &MomentAttachmentRecord::state),
        column("w", &MomentAttachmentRecord::w),
        column("h", &MomentAttachmentRecord::h),
    };
    // The blob alone identifies a row; postID and idx are ordinary columns.
    static constexpr std::array<const char*, 1> key{"blobID"};
};

} // namespace tessarin

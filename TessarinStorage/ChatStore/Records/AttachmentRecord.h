#pragma once

#include "TessarinCore/Identifiers/TypedID.h"
#include "TessarinStorage/ChatStore/Records/AttachmentState.h"
#include "TessarinStorage/ChatStore/Records/RecordSchema.h"
#include "TessarinStorage/ChatStore/Records/StoredEnum.h"

#include <QString>

#include <optional>

namespace tessarin {

// One encrypted blob attached to a message.
struct AttachmentRecord {
    BlobID blobID;
    MessageID msgID;
    ConversationID convID;
    qint64 idx = 0; // position in the message's attachment list
    std::optional<QString> name;
    std::optional<QString> mime;
    qint64 size = 0; // plaintext bytes
    qint64 chunks = 0;
    qint64 chunkSize = 0;
    std::optional<QString> localPath; // the decrypted copy in the attachment vault
    std::optional<QString> thumbPath;
    bool hasThumb = false; // the message carries a thumbnail for it
    AttachmentState state = AttachmentState::pending;
    std::optional<QString> error;
    qint64 updatedAt = 0;

    const BlobID& id() const { return blobID; }
    // The size as a file-size text in decimal units ("1.5 MB").
    QString formattedSize() const;

    friend bool operator==(const AttachmentRecord&, const AttachmentRecord&) = default;
};

// Columns in table order: thumbPath and hasThumb were added last.
template <>
struct RecordSchema<AttachmentRecord> {
    static constexpr const char* table = "attachment";
    static constexpr auto columns = std::tuple{
        column("blobID", &AttachmentRecord::blobID),
        column("msgID", &AttachmentRecord::msgID),
        column("convID", &AttachmentRecord::convID),
        column("idx", &AttachmentRecord::idx),
        column("name", &AttachmentRecord::name),
        column("mime", &AttachmentRecord::mime),
        column("size", &AttachmentRecord::size),
        column("chunks", &AttachmentRecord::chunks),
        column("chunkSize", &AttachmentRecord::chunkSize),
        column("localPath", &AttachmentRecord::localPath),
        column("state", &AttachmentRecord::state),
        column("error", &AttachmentRecord::error),
        column("updatedAt", &AttachmentRecord::updatedAt),
        column("thumbPath", &AttachmentRecord::thumbPath),
        column("hasThumb", &AttachmentRecord::hasThumb),
    };
    static constexpr std::array<const char*, 1> key{"blobID"};
};

} // namespace tessarin

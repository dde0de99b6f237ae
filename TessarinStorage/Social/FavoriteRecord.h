#pragma once

#include "TessarinCore/Identifiers/TypedID.h"
#include "TessarinStorage/ChatStore/Records/RecordSchema.h"
#include "TessarinStorage/Social/FavoriteKind.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace tessarin {

// One favorite, one row of `favorite`. Fields are declared in the order the record is made
// with; the table keeps `pin` as its last column.
struct FavoriteRecord {
    SyncItemID favID;
    FavoriteKind kind = FavoriteKind::text;
    std::optional<QString> title;
    std::optional<QString> body;
    std::optional<MessageID> sourceMsgID;
    std::optional<ConversationID> sourceConvID;
    std::optional<UserID> sourceSenderID;
    std::optional<qint64> sourceSentAt;
    std::optional<BlobID> blobID;
    std::optional<QString> localPath;
    std::optional<qint64> sizeBytes;
    // The descriptor of the favorite's own encrypted copy on the server (JSON bytes).
    std::optional<QByteArray> pin;
    // Tags joined with "," and no spaces.
    std::optional<QString> tags;
    qint64 createdAt = 0;
    qint64 updatedAt = 0;

    friend bool operator==(const FavoriteRecord&, const FavoriteRecord&) = default;
};

template <>
struct RecordSchema<FavoriteRecord> {
    static constexpr const char* table = "favorite";
    static constexpr auto columns = std::tuple{
        column("favID", &FavoriteRecord::favID),
        column("kind", &FavoriteRecord::kind),
        column("title", &FavoriteRecord::title),
        column("body", &FavoriteRecord::body),
        column("sourceMsgID", &FavoriteRecord::sourceMsgID),
        column("sourceConvID", &FavoriteRecord::sourceConvID),
        column("sourceSenderID", &FavoriteRecord::sourceSenderID),
        column("sourceSentAt", &FavoriteRecord::sourceSentAt),
        column("blobID", &FavoriteRecord::blobID),
        column("localPath", &FavoriteRecord::localPath),
        column("sizeBytes", &FavoriteRecord::sizeBytes),
        column("tags", &FavoriteRecord::tags),
        column("createdAt", &FavoriteRecord::createdAt),
        column("updatedAt", &FavoriteRecord::updatedAt),
        column("pin", &FavoriteRecord::pin),
    };
    static constexpr std::array<const char*, 1> key{"favID"};
};

} // namespace tessarin

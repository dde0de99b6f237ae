/*
 * Reads the answers to beginning and committing a blob, and turns a raw number into a blob kind.
 */
#include "TessarinKit/API/BlobRecords.h"

namespace tessarin {

std::optional<APIClient::BlobKind> blobKindFromRaw(int raw)
{
    // Checked before the cast, which would accept any int: 5 gives `profile`, 6 gives none.
    if (raw < 0 || raw > 5)
        return std::nullopt;
    return static_cast<APIClient::BlobKind>(raw);
}

BeginBlobResponse BeginBlobResponse::fromJson(const JsonReader& json)
{
    // expiresAt may be missing or null.
    return BeginBlobResponse{json.string(QStringLiteral("blobId")), json.int64(QStringLiteral("chunkSize")),
                             json.optionalInt64(QStringLiteral("expiresAt"))};
}

CommitBlobResponse CommitBlobResponse::fromJson(const JsonReader& json)
{
    return CommitBlobResponse{json.string(QStringLiteral("blobId")), json.int64(QStringLiteral("size")),
                              json.optionalInt64(QStringLiteral("expiresAt"))};
}

} // namespace tessarin

#pragma once

#include "TessarinKit/API/APIClient.h"
#include "TessarinCore/Json/JsonReader.h"

#include <optional>

namespace tessarin {

// What a blob is for; the number travels.
enum class APIClient::BlobKind : int {
    attachment = 0,
    thumbnail = 1,
    history = 2,
    favorite = 3,
    moment = 4,
    profile = 5,
};

// None for any number outside 0 to 5.
std::optional<APIClient::BlobKind> blobKindFromRaw(int raw);

struct BeginBlobResponse {
    QString blobId;
    qint64 chunkSize = 0; // the server's preference; clamped by the upload
    std::optional<qint64> expiresAt;

    static BeginBlobResponse fromJson(const JsonReader& json);
};

struct CommitBlobResponse {
    QString blobId;
    qint64 size = 0;
    std::optional<qint64> expiresAt;

    static CommitBlobResponse fromJson(const JsonReader& json);
};

} // namespace tessarin

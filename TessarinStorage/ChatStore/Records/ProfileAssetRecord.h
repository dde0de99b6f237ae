#pragma once

#include "TessarinCore/Identifiers/TypedID.h"
#include "TessarinStorage/ChatStore/Records/RecordSchema.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <optional>

namespace tessarin {

// The avatar or cover a user currently publishes. One row of `profileAsset` per user and kind.
struct ProfileAssetRecord {
    enum class Kind { avatar, cover };
    static constexpr std::array<Kind, 2> allKinds{Kind::avatar, Kind::cover};
    static QString text(Kind kind);
    static std::optional<Kind> kindFromText(const QString& text);

    UserID userID;
    Kind kind = Kind::avatar;
    std::optional<BlobID> blobID;         // absent: the owner has no image of this kind
    std::optional<QByteArray> descriptor; // opaque to the store
    qint64 changedAt = 0;                 // owner's clock; orders received announcements
    std::optional<QString> localPath;     // decrypted local copy, once downloaded
    std::optional<BlobID> retiredBlobID;  // own images: replaced blob still to delete on the server
    qint64 updatedAt = 0;                 // local clock of the last write

    friend bool operator==(const ProfileAssetRecord&, const ProfileAssetRecord&) = default;
};

// The kind is stored as its text; any other text does not read.
template <>
struct SqlValue<ProfileAssetRecord::Kind> {
    static int bind(sqlite3_stmt* s, int i, ProfileAssetRecord::Kind kind)
    {
        return SqlValue<QString>::bind(s, i, ProfileAssetRecord::text(kind));
    }
    static std::optional<ProfileAssetRecord::Kind> read(sqlite3_stmt* s, int i)
    {
        const auto text = SqlValue<QString>::read(s, i);
        return text ? ProfileAssetRecord::kindFromText(*text) : std::nullopt;
    }
};

template <>
struct RecordSchema<ProfileAssetRecord> {
    static constexpr const char* table = "profileAsset";
    static constexpr auto columns = std::tuple{
        column("userID", &ProfileAssetRecord::userID),
        column("kind", &ProfileAssetRecord::kind),
        column("blobID", &ProfileAssetRecord::blobID),
        column("descriptor", &ProfileAssetRecord::descriptor),
        column("changedAt", &ProfileAssetRecord::changedAt),
        column("localPath", &ProfileAssetRecord::localPath),
        column("retiredBlobID", &ProfileAssetRecord::retiredBlobID),
        column("updatedAt", &ProfileAssetRecord::updatedAt),
    };
    static constexpr std::array<const char*, 2> key{"userID", "kind"};
};

} // namespace tessarin

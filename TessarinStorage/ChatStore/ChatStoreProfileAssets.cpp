// Avatars and covers: the image each user currently publishes, its local copy once downloaded,
// and for the user's own images the replaced blob still to delete on the server.
#include "TessarinStorage/ChatStore/ChatStoreAccess.h"

namespace tessarin {

namespace {
std::optional<ProfileAssetRecord> fetchAsset(Connection& connection, const UserID& userID,
                                              ProfileAssetRecord::Kind kind)
{
    return fetchRecordByKey<ProfileAssetRecord>(connection, userID, kind);
}
} // namespace

std::optional<ProfileAssetRecord> ChatStore::fetchProfileAsset(const UserID& userID,
                                                               ProfileAssetRecord::Kind kind) const
{
    return read([&](Connection& connection) { return fetchAsset(connection, userID, kind); });
}

std::vector<ProfileAssetRecord> ChatStore::fetchProfileAssetsToDownload(int limit) const
{
    return read([&](Connection& connection) {
        // A row without a blobID has no image to fetch, so only rows naming a blob but lacking a
        // file qualify, the latest change first.
        return fetchRecords<ProfileAssetRecord>(
            connection, "localPath IS NULL AND blobID IS NOT NULL ORDER BY changedAt DESC LIMIT ?", rowLimit(limit));
    });
}

std::unique_ptr<ValueObservation<std::vector<ProfileAssetRecord>>> ChatStore::observeProfileAssets() const
{
    return observe<std::vector<ProfileAssetRecord>>(
        {"profileAsset"}, [](Connection& connection) { return fetchRecords<ProfileAssetRecord>(connection, {}); });
}

// Takes over an announced image only if it is strictly newer than the stored one, so applying the
// same announcement twice changes nothing the second time. Returns the row as saved, including
// what was carried over from the old row, or nullopt if the announcement was ignored.
std::optional<ProfileAssetRecord> ChatStore::applyProfileAsset(const ProfileAssetRecord& record)
{
    return write([&](Connection& connection) -> std::optional<ProfileAssetRecord> {
        const auto existing = fetchAsset(connection, record.userID, record.kind);
        if (existing && record.changedAt <= existing->changedAt)
            return std::nullopt;
        ProfileAssetRecord stored = record;
        // An announcement without a retired blob must not erase the one still waiting to be
        // deleted on the server.
        if (!record.retiredBlobID && existing)
            stored.retiredBlobID = existing->retiredBlobID;
        // A repeated announcement of the same blob keeps the file already downloaded.
        if (existing && existing->blobID && record.blobID && existing->blobID == record.blobID && !record.localPath)
            stored.localPath = existing->localPath;
        saveRecord(connection, stored);
        return stored;
    });
}

// Records a finished download, provided the row still names the blob that was fetched. changedAt
// stays as it was, so later announcements are compared as before.
void ChatStore::setProfileAssetLocalPath(const UserID& userID, ProfileAssetRecord::Kind kind,
                                         const std::optional<BlobID>& blobID, const QString& localPath)
{
    write([&](Connection& connection) {
        auto existing = fetchAsset(connection, userID, kind);
        // The image was replaced while it downloaded: the file belongs to no current blob.
        if (!existing || existing->blobID != blobID)
            return;
        existing->localPath = localPath;
        saveRecord(connection, *existing);
    });
}

// Saves the user's own new image and moves the blobs along by one place. With A current and R
// retired, saving B stores B as current and A as retired, and returns R. The row no longer
// remembers R afterwards, so the caller holds the last reference to it. Unlike applyProfileAsset,
// this compares no times and ignores the retiredBlobID given in `record`.
std::optional<BlobID> ChatStore::saveOwnProfileAsset(const ProfileAssetRecord& record)
{
    return write([&](Connection& connection) -> std::optional<BlobID> {
        const auto existing = fetchAsset(connection, record.userID, record.kind);
        ProfileAssetRecord stored = record;
        stored.retiredBlobID = existing ? existing->blobID : std::nullopt;
        saveRecord(connection, stored);
        return existing ? existing->retiredBlobID : std::nullopt;
    });
}

// Forgets a retired blob, but only if it is still the one the caller names; otherwise the newer
// retired blob would be lost before its deletion.
void ChatStore::clearRetiredProfileBlob(const UserID& userID, ProfileAssetRecord::Kind kind,
                                        const std::optional<BlobID>& blobID)
{
    write([&](Connection& connection) {
        auto existing = fetchAsset(connection, userID, kind);
        // A later change retired another blob meanwhile.
        if (!existing || existing->retiredBlobID != blobID)
            return;
        existing->retiredBlobID.reset();
        saveRecord(connection, *existing);
    });
}

} // namespace tessarin

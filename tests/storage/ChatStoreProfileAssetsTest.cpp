// Profile assets: newer announcements win, downloads never attach to a replaced image, and the
// user's own replaced blobs wait in one slot until deleted on the server.
#include "tests/storage/FamilyHelpers.h"

namespace tessarin::test {
namespace {

using AssetKind = ProfileAssetRecord::Kind;

// Follows the avatar of one user through announcements, downloads and own changes. The assets
// built here share user and kind and so compete for the same row, which stored() reads back. The
// time of change decides which announcement wins, the blob id which download may attach.
class ChatStoreProfileAssetsTest : public StoreFixture {
protected:
    // The descriptor is present exactly when a blob is, so passing nullopt builds a removal.
    // updatedAt is changedAt plus one: the two differ, and a mix-up of the fields shows.
    ProfileAssetRecord asset(qint64 changedAt, std::optional<BlobID> blob, std::optional<QString> localPath = {})
    {
        return ProfileAssetRecord{user, AssetKind::avatar, blob, blob ? std::optional(QByteArray("{}")) : std::nullopt,
                                  changedAt, localPath, std::nullopt, changedAt + 1};
    }
    std::optional<ProfileAssetRecord> stored() { return store->fetchProfileAsset(user, AssetKind::avatar); }

    const UserID user = UserID::random();
    const BlobID b1 = BlobID::random();
    const BlobID b2 = BlobID::random();
    const BlobID b3 = BlobID::random();
};

TEST_F(ChatStoreProfileAssetsTest, AppliesOnlyNewerAnnouncements)
{
    EXPECT_EQ(store->applyProfileAsset(asset(100, b1)), asset(100, b1));
    // Stands for a finished download of b1, whose path must survive the refused announcements
    // below.
    store->setProfileAssetLocalPath(user, AssetKind::avatar, b1, QStringLiteral("avatars/b1"));
    const ProfileAssetRecord downloaded = *stored();

    // An equal time is not newer: 100 against 100 is refused just like 50. nullopt tells the
    // caller that nothing was applied.
    EXPECT_EQ(store->applyProfileAsset(asset(100, b2)), std::nullopt);
    EXPECT_EQ(store->applyProfileAsset(asset(50, b2)), std::nullopt);
    EXPECT_EQ(stored(), downloaded);

    // The same blob announced again keeps the file; another blob starts without one.
    EXPECT_EQ(store->applyProfileAsset(asset(200, b1))->localPath, QStringLiteral("avatars/b1"));
    EXPECT_EQ(store->applyProfileAsset(asset(300, b2))->localPath, std::nullopt);
    // b2 has a blob but no file yet, which is what puts a row on the download list.
    EXPECT_EQ(store->fetchProfileAssetsToDownload(50), (std::vector<ProfileAssetRecord>{*stored()}));
    // A negative limit lists nothing (SQLite would read it as no limit).
    EXPECT_TRUE(store->fetchProfileAssetsToDownload(-1).empty());

    // A removal leaves no blob and nothing to download.
    const auto removed = store->applyProfileAsset(asset(400, std::nullopt));
    EXPECT_EQ(removed->blobID, std::nullopt);
    EXPECT_EQ(removed->descriptor, std::nullopt);
    EXPECT_TRUE(store->fetchProfileAssetsToDownload(50).empty());
}

TEST_F(ChatStoreProfileAssetsTest, DownloadOfAReplacedImageIsDropped)
{
    store->applyProfileAsset(asset(100, b1));
    store->applyProfileAsset(asset(200, b2));
    // The download of b1 finishes after b2 has replaced it. The path is stored only if the given
    // blob is still the current one, otherwise the old picture would be shown as the new one.
    store->setProfileAssetLocalPath(user, AssetKind::avatar, b1, QStringLiteral("stale"));
    EXPECT_EQ(stored()->localPath, std::nullopt);
    store->setProfileAssetLocalPath(user, AssetKind::avatar, b2, QStringLiteral("fresh"));
    EXPECT_EQ(stored()->localPath, QStringLiteral("fresh"));
    // Still 200 + 1 from the announcement: storing a path does not count as an update.
    EXPECT_EQ(stored()->updatedAt, 201);
    EXPECT_NO_THROW(store->setProfileAssetLocalPath(UserID::random(), AssetKind::cover, b1, QStringLiteral("x")));
}

// The slot holds one retired blob, and saving returns the blob that had to leave it. Saving b2
// puts b1 in the slot and returns nothing; saving b3 puts b2 there and returns b1, which would
// otherwise be forgotten.
TEST_F(ChatStoreProfileAssetsTest, OwnChangesRetireTheBlobTheyReplace)
{
    EXPECT_EQ(store->saveOwnProfileAsset(asset(1, b1)), std::nullopt);
    EXPECT_EQ(stored()->retiredBlobID, std::nullopt);
    EXPECT_EQ(store->saveOwnProfileAsset(asset(2, b2)), std::nullopt);
    EXPECT_EQ(stored()->retiredBlobID, b1);
    EXPECT_EQ(store->saveOwnProfileAsset(asset(3, b3)), b1);
    EXPECT_EQ(stored()->retiredBlobID, b2);

    // The id must match the slot. Clearing without comparing would lose b2, which still waits for
    // its deletion.
    store->clearRetiredProfileBlob(user, AssetKind::avatar, b1); // another blob was retired meanwhile
    EXPECT_EQ(stored()->retiredBlobID, b2);
    store->clearRetiredProfileBlob(user, AssetKind::avatar, b2);
    EXPECT_EQ(stored()->retiredBlobID, std::nullopt);
    EXPECT_EQ(stored()->blobID, b3);
}

TEST_F(ChatStoreProfileAssetsTest, DownloadListTakesTheMostRecentlyChanged)
{
    auto db = rawConnection();
    db->execute("BEGIN IMMEDIATE");
    // Sixty rows with a blob and no file, changed at 0 to 59. A limit of 50 taken from the newest
    // end leaves 59 down to 10.
    for (int i = 0; i < 60; ++i) {
        db->execute("INSERT INTO profileAsset(userID, kind, blobID, changedAt, updatedAt) VALUES(?, 'cover', ?, ?, 0)",
                    UserID::random(), BlobID::random(), qint64(i));
    }
    db->execute("COMMIT");
    const auto list = store->fetchProfileAssetsToDownload(50);
    ASSERT_EQ(list.size(), 50u);
    EXPECT_EQ(list.front().changedAt, 59);
    EXPECT_EQ(list.back().changedAt, 10);
}

TEST_F(ChatStoreProfileAssetsTest, UnknownKindFailsTheReadAndObservationFollowsWrites)
{
    // Created before the first write, so the empty list and the change after it are both seen.
    auto observation = store->observeProfileAssets();
    EXPECT_TRUE(nextValue(*observation).empty());
    store->applyProfileAsset(asset(1, b1));
    EXPECT_EQ(nextValue(*observation), (std::vector<ProfileAssetRecord>{asset(1, b1)}));

    // The spelling differs only in its capital letter. The stored kind is compared exactly, and an
    // unknown one makes the whole read fail; the row is not skipped.
    rawConnection()->execute("UPDATE profileAsset SET kind = 'Avatar'");
    EXPECT_THROW(store->fetchProfileAssetsToDownload(10), DatabaseError);
}

} // namespace
} // namespace tessarin::test

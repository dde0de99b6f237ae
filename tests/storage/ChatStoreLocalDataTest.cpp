// What the local data holds, what favorites keep on logout, and the wipe.
#include "tests/storage/FamilyHelpers.h"

namespace tessarin::test {
namespace {

using ChatStoreLocalDataTest = StoreFixture;

// An empty optional is stored as NULL, so a favorite can be made with a blob, a file, both or
// neither. The random favID lets the same blob be inserted more than once.
void insertFavorite(Connection& db, const std::optional<BlobID>& blobID, const std::optional<QString>& localPath)
{
    db.execute("INSERT INTO favorite(favID, kind, blobID, localPath, createdAt, updatedAt) VALUES(?, 'file', ?, ?, 1, 1)",
               SyncItemID::random(), blobID, localPath);
}

TEST_F(ChatStoreLocalDataTest, LocalContentIsAnyConversationContactOrFavorite)
{
    EXPECT_FALSE(store->hasLocalContent());
    // A favorite with neither blob nor file is enough to count as local content.
    insertFavorite(*rawConnection(), std::nullopt, std::nullopt);
    EXPECT_TRUE(store->hasLocalContent());
    // Wiping in between leaves the contact as the sole content for the next check, so each kind is
    // tested on its own.
    store->wipeAllContent();
    EXPECT_FALSE(store->hasLocalContent());
    storeContact(*store);
    EXPECT_TRUE(store->hasLocalContent());
}

TEST_F(ChatStoreLocalDataTest, FavoritesKeepTheirBlobsAndTheFilesOfThoseBlobs)
{
    const ConversationRecord conv = conversation();
    MessageRecord msg = message(conv.convID, 10, QStringLiteral("f"));
    store->storeMessage(msg, false, std::nullopt);
    // The attachments belong to one message and get different idx values. One has a favorite and a
    // file, one has a file but no favorite, and one has a favorite but no file.
    AttachmentRecord kept = attachment(msg);
    kept.localPath = QStringLiteral("vault/kept");
    AttachmentRecord unkept = attachment(msg);
    unkept.localPath = QStringLiteral("vault/other");
    unkept.idx = 1;
    AttachmentRecord keptWithoutFile = attachment(msg);
    keptWithoutFile.idx = 2;
    for (const auto& a : {kept, unkept, keptWithoutFile})
        store->saveAttachment(a);

    auto db = rawConnection();
    insertFavorite(*db, kept.blobID, QStringLiteral("favorites/own"));
    insertFavorite(*db, kept.blobID, std::nullopt); // the same blob twice yields one id
    insertFavorite(*db, keptWithoutFile.blobID, std::nullopt);
    insertFavorite(*db, std::nullopt, std::nullopt);

    EXPECT_EQ(store->favoriteBlobHexIDs(), (QSet<QString>{kept.blobID.hex(), keptWithoutFile.blobID.hex()}));
    // "favorites/own" is named by a favorite itself, while "vault/kept" is found through the blob
    // ID that the favorite shares with the attachment. "vault/other" has no favorite and is left
    // out, and the attachment without a file adds no path.
    EXPECT_EQ(store->favoriteFilePaths(), (QSet<QString>{QStringLiteral("favorites/own"), QStringLiteral("vault/kept")}));
}

// Favorites and profile assets go as well, which clearChatData would keep.
TEST_F(ChatStoreLocalDataTest, WipeEmptiesEveryContentTableButKeepsTheAccountUntilDeleted)
{
    store->saveAccount(AccountRecord::make(UserID::random(), QStringLiteral("me"), DeviceID::random(),
                                           QStringLiteral("https://chat.example"), 1));
    const UserID contact = storeContact(*store);
    store->setContactStarred(true, contact);
    const ConversationRecord conv = conversation();
    const MessageRecord msg = message(conv.convID, 5, QStringLiteral("hello"));
    store->storeMessage(msg, true, std::nullopt);
    store->setDeviceName(QStringLiteral("laptop"), DeviceID::random(), 1);
    store->advanceSyncCursor(9);
    store->markAttachmentViewed(BlobID::random());
    insertFavorite(*rawConnection(), std::nullopt, std::nullopt);

    store->wipeAllContent();
    auto db = rawConnection();
    for (const char* table : {"contact", "contactPreference", "conversation", "message", "deviceName", "syncCursor",
                              "attachmentViewing", "favorite", "peerDevice", "momentPost", "profileAsset"}) {
        EXPECT_EQ(db->fetchValue<qint64>(std::string("SELECT count(*) FROM ") + table), 0) << table;
    }
    // Asks the full-text index directly, because index entries left behind would not show in the
    // row count of the message table.
    EXPECT_EQ(db->fetchValue<qint64>("SELECT count(*) FROM messageFTS WHERE messageFTS MATCH 'hello'"), 0);
    // The account row outlasts the wipe and needs its own call to go, so the two steps can be
    // taken separately.
    EXPECT_TRUE(store->loadAccount().has_value());
    store->deleteAccount();
    EXPECT_FALSE(store->loadAccount().has_value());
}

} // namespace
} // namespace tessarin::test

/*
 * Checks how sync payloads merge, decode from JSON and carry favorites. The merge tests fill in
 * only some members, so that a result shows which side a value came from. The decoding test asks
 * only whether SyncPayload::fromJson throws SyncPayloadError. The favorite test follows one record
 * into a snapshot, through a payload's JSON and back to a record.
 */
#include "TessarinKit/Sync/SyncPayload.h"

#include <gtest/gtest.h>

namespace tessarin {
namespace {

TEST(AccountSyncPayloadTest, MergeFollowsThePreferredSideMemberByMember)
{
    SyncPayload first;
    first.pinned = true;
    first.changedAt = 9;
    SyncPayload second;
    second.pinned = false;
    second.deleted = false;
    second.changedAt = 5;

    const SyncPayload preferFirst = SyncPayload::merge(first, second, true);
    EXPECT_EQ(preferFirst.pinned, true);
    EXPECT_FALSE(preferFirst.deleted);
    EXPECT_EQ(preferFirst.changedAt, 9);
    const SyncPayload preferSecond = SyncPayload::merge(first, second, false);
    EXPECT_EQ(preferSecond.pinned, false);
    EXPECT_FALSE(preferSecond.deleted);
    // changedAt does not follow the preference as pinned does: of 9 and 5 the result is 9
    // whichever side is preferred.
    EXPECT_EQ(preferSecond.changedAt, 9);

    SyncPayload none;
    EXPECT_FALSE(SyncPayload::merge(none, none, true).readWatermark);
    SyncPayload seven;
    seven.readWatermark = 7;
    SyncPayload zero;
    zero.readWatermark = 0;
    // The preferred side holds 0 and the result is still 7, so preferring a side cannot pull the
    // watermark back.
    EXPECT_EQ(SyncPayload::merge(zero, seven, true).readWatermark, 7);

    SyncPayload tombstone;
    tombstone.deleted = true;
    // The preferred side never set deleted; the other side's deletion must survive all the same.
    EXPECT_EQ(SyncPayload::merge(none, tombstone, true).deleted, true);
}

TEST(AccountSyncPayloadTest, SettingsMergeKeepsEveryMemberEverSet)
{
    AccountSettings stored;
    stored.translationLanguage = QStringLiteral("en");
    stored.momentsReminders = false;
    AccountSettings patch;
    patch.momentsReminders = true;
    // The object merged() is called on wins where both have a value, so momentsReminders becomes
    // true; the argument fills the gaps, here the language.
    const AccountSettings merged = patch.merged(stored);
    EXPECT_EQ(merged.momentsReminders, true);
    EXPECT_EQ(merged.translationLanguage, QStringLiteral("en"));

    SyncPayload a;
    a.settings = stored;
    SyncPayload b;
    b.settings = patch;
    // b is preferred, so its settings win as patch does above. Taking them whole would lose the
    // language.
    EXPECT_EQ(SyncPayload::merge(b, a, true).settings, merged);
}

TEST(AccountSyncPayloadTest, DecodingIsStrictOnTypesAndLenientOnUnknownKeysAndNulls)
{
    struct Case {
        const char* json;
        bool decodes;
    };
    const Case cases[] = {
        {R"({"pinned":true,"changedAt":1,"unknown":[1,2]})", true},
        {R"({"note":null,"tags":null})", true},
        {R"({"pinned":"yes"})", false},
        {R"({"tags":["a",1]})", false},
        {R"({"changedAt":1.5})", false},
        {R"({"settings":{"translationLanguage":3}})", false},
        {R"({"favorite":{"kind":"text","updatedAt":1}})", false},
        {R"({"favorite":{"kind":"text","createdAt":1,"updatedAt":1,"blobID":"!"}})", false},
        {R"([1])", false},
        {R"(not json)", false},
    };
    for (const Case& c : cases) {
        bool decoded = true;
        try {
            SyncPayload::fromJson(c.json);
        } catch (const SyncPayloadError&) {
            decoded = false;
        }
        EXPECT_EQ(decoded, c.decodes) << c.json;
    }
}

TEST(AccountSyncPayloadTest, FavoriteSnapshotsTravelWithoutThumbnailsOrPathsAndDropBadIds)
{
    FavoriteRecord record;
    record.favID = SyncItemID::random();
    record.kind = FavoriteKind::image;
    record.title = QStringLiteral("t");
    record.localPath = QStringLiteral("favorites/x.png");
    record.pin = QByteArray(R"({"blobId":"00112233445566778899aabbccddeeff","chunkSize":1048576,"chunks":1,"key":"a2V5","noncePrefix":"bm9u","sha256":"c2hh","size":3,"thumb":{"blobId":"00112233445566778899aabbccddeeff","chunkSize":1,"chunks":1,"key":"a","noncePrefix":"b","sha256":"c","size":1}})");
    record.createdAt = 1;
    record.updatedAt = 2;
    const FavoriteSnapshot snapshot = FavoriteSnapshot::fromRecord(record);
    ASSERT_TRUE(snapshot.pin);
    EXPECT_FALSE(snapshot.pin->thumb);

    SyncPayload payload;
    payload.favorite = snapshot;
    const SyncPayload back = SyncPayload::fromJson(payload.toJson());
    EXPECT_FALSE(payload.toJson().contains("favorites/x.png"));
    const std::optional<FavoriteRecord> rebuilt = back.favorite->record(record.favID);
    ASSERT_TRUE(rebuilt);
    EXPECT_FALSE(rebuilt->localPath);
    EXPECT_EQ(rebuilt->title, record.title);

    // A sourceMsgID of 15 bytes costs only that member, while the unknown kind below costs the
    // whole record.
    FavoriteSnapshot shortId = snapshot;
    shortId.sourceMsgID = QByteArray(15, 'x');
    EXPECT_FALSE(shortId.record(record.favID)->sourceMsgID);
    FavoriteSnapshot unknownKind = snapshot;
    unknownKind.kind = QStringLiteral("sticker");
    EXPECT_FALSE(unknownKind.record(record.favID));
}

TEST(AccountSyncPayloadTest, TheSettingsItemIdIsSixteenZeroBytes)
{
    // Two hex digits stand for a byte, so 32 digits check the length of 16 as well as the value.
    EXPECT_EQ(accountItemID().hex(), QString(32, QLatin1Char('0')));
}

} // namespace
} // namespace tessarin

// The keyed form that carries favorites in the history archive.
#include "TessarinStorage/Database/DatabaseError.h"
#include "TessarinStorage/Social/FavoriteRecord.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

using namespace tessarin;

namespace {

// Gives every field that toJson may leave out a value of its own, so a field dropped or swapped on
// the way through JSON breaks the equality check in the round-trip test.
FavoriteRecord fullRecord()
{
    FavoriteRecord record;
    // Sixteen fixed bytes, 00 to 0f, where the other IDs are random: the test below pins their
    // Base64 text, 24 characters ending in two padding signs.
    record.favID = SyncItemID::fromHex(QStringLiteral("000102030405060708090a0b0c0d0e0f"));
    record.kind = FavoriteKind::voice;
    record.title = QStringLiteral("小明 · 群聊");
    record.body = QString();
    record.sourceMsgID = MessageID::random();
    record.sourceConvID = ConversationID::random();
    record.sourceSenderID = UserID::random();
    // A negative time has to survive with its sign.
    record.sourceSentAt = -5;
    record.blobID = BlobID::random();
    record.localPath = QStringLiteral("a/b.m4a");
    // This is 2^53 + 1. Passed through a double it would come back as 9'007'199'254'740'992 and
    // the records would differ.
    record.sizeBytes = 9'007'199'254'740'993; // beyond a double's exact range
    record.pin = QByteArray("{\"blobId\":\"x\"}");
    record.tags = QStringLiteral("a,b");
    record.createdAt = 1;
    record.updatedAt = 2;
    return record;
}

// Malformed text yields an empty object instead of an error, so the literals must be well-formed:
// a typo in a rejected case would throw for missing members, not for the defect the case is about.
QJsonObject parse(const char* json) { return QJsonDocument::fromJson(QByteArray(json)).object(); }

} // namespace

TEST(FavoriteRecordTest, KeyedFormRoundTripsAndLeavesAbsentFieldsOut)
{
    const FavoriteRecord full = fullRecord();
    EXPECT_EQ(FavoriteRecord::fromJson(full.toJson()), full);
    EXPECT_EQ(full.toJson().value(QStringLiteral("favID")).toString(), QStringLiteral("AAECAwQFBgcICQoLDA0ODw=="));
    EXPECT_EQ(full.toJson().value(QStringLiteral("kind")).toString(), QStringLiteral("voice"));

    FavoriteRecord bare;
    bare.favID = full.favID;
    bare.createdAt = 3;
    bare.updatedAt = 3;
    // keys() lists names in sorted order. kind is written although the record never set it.
    EXPECT_EQ(bare.toJson().keys(), (QStringList{"createdAt", "favID", "kind", "updatedAt"}));
    EXPECT_EQ(FavoriteRecord::fromJson(bare.toJson()), bare);

    // A null member reads like a missing one and unknown members are skipped, so this equals the
    // bare record, whose default kind is therefore text.
    const auto withNulls = FavoriteRecord::fromJson(
        parse(R"({"favID":"AAECAwQFBgcICQoLDA0ODw==","kind":"text","createdAt":3,"updatedAt":3,
                  "title":null,"pin":null,"t":"favorite","unknown":[1]})"));
    EXPECT_EQ(withNulls, bare);
}

TEST(FavoriteRecordTest, KeyedFormRejectsWhatItCannotTake)
{
    const char* const cases[] = {
        R"({"favID":"AAECAwQFBgcICQoLDA0ODw==","kind":"text","createdAt":3})",                      // no updatedAt
        R"({"favID":"AAECAwQFBgcICQoLDA0ODw==","kind":"Text","createdAt":3,"updatedAt":3})",       // kind case
        R"({"favID":"AAECAwQFBgcICQoLDA0O","kind":"text","createdAt":3,"updatedAt":3})",           // 14 bytes
        R"({"favID":"AAECAwQFBgcICQoLDA0ODw","kind":"text","createdAt":3,"updatedAt":3})",         // no padding
        R"({"favID":"AAECAwQFBgcICQoLDA0ODw==","kind":"text","createdAt":"3","updatedAt":3})",     // text time
        R"({"favID":"AAECAwQFBgcICQoLDA0ODw==","kind":"text","createdAt":3,"updatedAt":3,"pin":"%%%%"})",
        R"({"favID":"AAECAwQFBgcICQoLDA0ODw==","kind":"text","createdAt":3,"updatedAt":3,"title":5})",
    };
    // A wrong type is refused even for an optional member: title may be null or missing, but not
    // 5.
    for (const char* json : cases)
        EXPECT_THROW(FavoriteRecord::fromJson(parse(json)), DatabaseError) << json;
}

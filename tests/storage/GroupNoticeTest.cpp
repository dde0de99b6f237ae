// Group notice payloads and their derived message ids.
#include "TessarinStorage/ChatStore/Records/GroupNotice.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <sodium.h>

namespace tessarin {
namespace {

const UserID alice = UserID::fromHex(u"00112233445566778899aabbccddeeff");
const UserID bob = UserID::fromHex(u"ffeeddccbbaa99887766554433221100");

TEST(GroupNoticeTest, JsonRoundTripsAndLeavesOutAnAbsentName)
{
    const GroupNotice named{GroupNotice::Operation::rename, alice, {}, QStringLiteral("周末"), 4294967295u};
    EXPECT_EQ(GroupNotice::fromJson(named.toJson()), named);

    const GroupNotice added{GroupNotice::Operation::add, alice, {bob, alice}, std::nullopt, 7};
    const QJsonObject object = QJsonDocument::fromJson(added.toJson()).object();
    EXPECT_FALSE(object.contains(QLatin1String("name")));
    EXPECT_EQ(object.value(QLatin1String("actor")).toString(), alice.hex());
    EXPECT_EQ(GroupNotice::fromJson(added.toJson()), added);
}

TEST(GroupNoticeTest, ReadsWhatThePayloadAllowsAndNothingElse)
{
    struct Case {
        const char* json;
        bool reads;
    };
    const Case cases[] = {
        {R"({"op":"create","actor":"00112233445566778899AABBCCDDEEFF","targets":[],"epoch":1})", true},
        {R"({"op":"create","actor":"00112233445566778899aabbccddeeff","targets":[],"epoch":1,"name":null})", true},
        {R"({"op":"create","actor":"00112233445566778899aabbccddeef","targets":[],"epoch":1})", false},
        {R"({"op":"create","actor":"00112233445566778899aabbccddeeff0","targets":[],"epoch":1})", false},
        {R"({"op":"leave","actor":"00112233445566778899aabbccddeeff","targets":[],"epoch":1})", false},
        {R"({"op":"create","actor":"00112233445566778899aabbccddeeff","epoch":1})", false},
        {R"({"op":"create","actor":"00112233445566778899aabbccddeeff","targets":["zz"],"epoch":1})", false},
        {R"({"op":"create","actor":"00112233445566778899aabbccddeeff","targets":[],"epoch":4294967296})", false},
        {R"({"op":"create","actor":"00112233445566778899aabbccddeeff","targets":[],"epoch":-1})", false},
        {R"({"op":"create","actor":"00112233445566778899aabbccddeeff","targets":[],"epoch":1.5})", false},
        {R"({"op":"create","actor":"00112233445566778899aabbccddeeff","targets":[],"epoch":1,"name":3})", false},
        {"not json", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(GroupNotice::fromJson(c.json).has_value(), c.reads);
    }
}

TEST(GroupNoticeTest, MessageIdDependsOnConversationAndEpochOnly)
{
    const auto group = ConversationID::fromHex(u"0123456789abcdef0123456789abcdef");
    const auto other = ConversationID::fromHex(u"fedcba9876543210fedcba9876543210");

    // The first 16 bytes of SHA-256 over the key text, computed independently here.
    const QByteArray text = "Tessarin.local.groupNotice:0123456789abcdef0123456789abcdef:7";
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(text.constData()), text.size());
    EXPECT_EQ(GroupNotice::localMessageID(group, 7).toByteArray(), QByteArray(reinterpret_cast<char*>(digest), 16));

    EXPECT_EQ(GroupNotice::localMessageID(group, 7), GroupNotice::localMessageID(group, 7));
    EXPECT_NE(GroupNotice::localMessageID(group, 7), GroupNotice::localMessageID(group, 8));
    EXPECT_NE(GroupNotice::localMessageID(group, 7), GroupNotice::localMessageID(other, 7));
}

} // namespace
} // namespace tessarin

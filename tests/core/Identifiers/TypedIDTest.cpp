/*
 * Checks the 16-byte identifiers shared by users, devices, messages and other types. They are made
 * from hex, raw bytes, a random source or a time, and are compared and hashed by their bytes.
 * Wrong input to the hex and byte factories throws a ProtoError, while reading a time from an ID
 * without one gives nullopt.
 */
#include "TessarinCore/Identifiers/TypedID.h"

#include <gtest/gtest.h>

#include <QHash>

#include <unordered_set>

using namespace tessarin;

namespace {
QDateTime utcMillis(qint64 ms) { return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC); }
// Consecutive byte values, so a misplaced byte is visible: sequence(1, 16) is 01 to 10 in hex.
QByteArray sequence(int first, int count)
{
    QByteArray out;
    for (int i = 0; i < count; ++i)
        out.append(static_cast<char>(first + i));
    return out;
}
} // namespace

TEST(TypedIDTest, HexTextRoundTripsInLowerCase)
{
    const auto id = UserID::fromHex(u"00112233445566778899AABBCCDDEEFF");
    EXPECT_EQ(id.hex(), QStringLiteral("00112233445566778899aabbccddeeff"));
    EXPECT_EQ(id.toByteArray(), QByteArray::fromHex("00112233445566778899aabbccddeeff"));
    EXPECT_EQ(UserID::fromHex(id.hex()), id);
}

TEST(TypedIDTest, HexRejectsEverythingButThirtyTwoHexDigits)
{
    // The case with é has the right number of characters, so a length check alone would accept it;
    // each character must be a hex digit. The null string takes the same error path.
    const QString cases[] = {
        QStringLiteral("00112233445566778899aabbccddeef"),   // 31
        QStringLiteral("00112233445566778899aabbccddeeff0"), // 33
        QStringLiteral("00112233445566778899aabbccddeefg"),
        QStringLiteral("00112233445566778899aabbccddee f"),
        QStringLiteral("00112233445566778899aabbccddeeé1"),  // 32 characters, 33 bytes
        QString(),
    };
    for (const QString& text : cases) {
        try {
            DeviceID::fromHex(text);
            ADD_FAILURE() << text.toStdString();
        } catch (const ProtoError& error) {
            // The rejected text is appended unchanged to the message, even when it is empty.
            EXPECT_EQ(error, ProtoError::malformed(QStringLiteral("不是 32 位十六进制标识符: ") + text));
            EXPECT_EQ(error.description(), QStringLiteral("不是 32 位十六进制标识符: ") + text);
        }
    }
}

TEST(TypedIDTest, BytesMustBeSixteen)
{
    for (int length : {0, 15, 17}) {
        try {
            BlobID::fromBytes(QByteArray(length, 'x'));
            ADD_FAILURE() << length;
        } catch (const ProtoError& error) {
            EXPECT_EQ(error, ProtoError::badKeyLength(16, length));
        }
    }
    EXPECT_EQ(BlobID::fromBytes(sequence(1, 16)).toByteArray(), sequence(1, 16));
}

TEST(TypedIDTest, ShortHexIsFirstFourBytes)
{
    EXPECT_EQ(PostID::fromBytes(sequence(1, 16)).shortHex(), QStringLiteral("01020304"));
}

TEST(TypedIDTest, TimeOrderedLayout)
{
    struct Case {
        qint64 millis;
        QByteArray timeBytes;
    };
    // The time fills six bytes. A time before 1970 becomes zero instead of wrapping to a large
    // value, and in the last case the leading 7F falls outside those bytes.
    const Case cases[] = {
        {1, QByteArray::fromHex("000000000001")},
        {-5000, QByteArray::fromHex("000000000000")},
        {0x0123456789ABLL, QByteArray::fromHex("0123456789ab")},
        {0x7F0123456789ABLL, QByteArray::fromHex("0123456789ab")}, // only the low 48 bits
    };
    for (const Case& c : cases) {
        // Repeated because the remaining bits vary between IDs: a version or variant that was
        // right only by chance would soon show up.
        for (int round = 0; round < 32; ++round) {
            const auto id = MessageID::timeOrdered(utcMillis(c.millis));
            const QByteArray raw = id.toByteArray();
            EXPECT_EQ(raw.left(6), c.timeBytes);
            // The high four bits of byte 6 hold version 7 and the high two bits of byte 8 hold the
            // variant 10, as in a UUIDv7.
            EXPECT_EQ(static_cast<quint8>(raw[6]) >> 4, 0x7);
            EXPECT_EQ(static_cast<quint8>(raw[8]) >> 6, 0b10);
        }
    }
    // An invalid QDateTime gives a zero time rather than an error.
    EXPECT_EQ(MessageID::timeOrdered(QDateTime()).toByteArray().left(6), QByteArray(6, '\0'));
}

TEST(TypedIDTest, TimeOrderedIdsSortByTimeAndCarryIt)
{
    const QDateTime at = utcMillis(1'700'000'000'123);
    const auto earlier = MessageID::timeOrdered(at);
    const auto later = MessageID::timeOrdered(at.addMSecs(1));
    // Only the six time bytes are compared. One millisecond is the smallest step they can show.
    EXPECT_LT(earlier.toByteArray().left(6), later.toByteArray().left(6));
    EXPECT_EQ(earlier.embeddedTime(), at);

    auto raw = earlier.bytes();
    // A high half-byte of 4 marks another version, so the leading bytes are not read as a time.
    raw[6] = 0x4F;
    EXPECT_EQ(MessageID(raw).embeddedTime(), std::nullopt);
    raw[6] = 0x70; // a random id that happens to look like version 7 also reads as a time
    EXPECT_TRUE(MessageID(raw).embeddedTime().has_value());
}

TEST(TypedIDTest, EqualityAndHashUseBytesOnly)
{
    const auto a = ConversationID::fromBytes(sequence(10, 16));
    const auto b = ConversationID::fromBytes(sequence(10, 16));
    const auto c = ConversationID::random();
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    EXPECT_EQ(std::hash<ConversationID>{}(a), std::hash<ConversationID>{}(b));
    // Both calls use the same seed; equal IDs need equal hashes for the lookups below to find a's
    // entry through b.
    EXPECT_EQ(qHash(a, 7), qHash(b, 7));

    QHash<ConversationID, int> qtMap{{a, 1}};
    EXPECT_EQ(qtMap.value(b), 1);
    std::unordered_set<ConversationID> stdSet{a, c};
    EXPECT_EQ(stdSet.count(b), 1u);
    EXPECT_NE(ConversationID::random(), ConversationID::random());
}

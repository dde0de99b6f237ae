/*
 * Checks the byte helpers: big-endian integers appended to and read from byte arrays, slices of
 * views, hex text in both directions, and random bytes. Expected values are mostly written as hex,
 * so the byte order can be read directly.
 */
#include "TessarinCore/Identifiers/Bytes.h"

#include <gtest/gtest.h>

using namespace tessarin;

TEST(BytesTest, BigEndianAppendAndRead)
{
    QByteArray out;
    bytes::appendUInt64BE(out, 1);
    EXPECT_EQ(out, QByteArray::fromHex("0000000000000001"));
    out.clear();
    bytes::appendUInt32BE(out, 0x12345678);
    bytes::appendUInt16BE(out, 0xABCD);
    EXPECT_EQ(out, QByteArray::fromHex("12345678abcd"));

    const QByteArray data = QByteArray::fromHex("12345678");
    EXPECT_EQ(bytes::readUInt32BE(data, 0), 0x12345678u);
    EXPECT_EQ(bytes::readUInt64BE(QByteArray::fromHex("ffffffffffffffff"), 0), ~0ULL);
    // Offset 2 skips 12 34 and reads the last two bytes, 56 78.
    EXPECT_EQ(bytes::readUInt16BE(data, 2), 0x5678u);
}

TEST(BytesTest, OffsetsCountFromTheViewNotTheBuffer)
{
    const QByteArray buffer = QByteArray::fromHex("aabbccddeeff0011");
    const QByteArrayView view = QByteArrayView(buffer).sliced(2);
    // The view starts at cc, so offset 0 must not reach back to aa in the underlying buffer. The
    // slice from offset 1 then begins at dd.
    EXPECT_EQ(bytes::readUInt32BE(view, 0), 0xccddeeffu);
    const QByteArray copy = bytes::slice(view, 1, 3);
    EXPECT_EQ(copy, QByteArray::fromHex("ddeeff"));
    EXPECT_EQ(bytes::readUInt16BE(copy, 0), 0xddeeu);
}

TEST(BytesTest, HexParsing)
{
    struct Case {
        const char* text;
        std::optional<QByteArray> expected;
    };
    // Unlike QByteArray::fromHex, which skips invalid characters, this parser refuses odd lengths,
    // non-hex letters and spaces. Empty text is valid and gives empty bytes, not nullopt.
    const Case cases[] = {
        {"", QByteArray()},
        {"00ff", QByteArray::fromHex("00ff")},
        {"aBcD", QByteArray::fromHex("abcd")},
        {"abc", std::nullopt},
        {"0g", std::nullopt},
        {"0 ", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(bytes::fromHex(c.text), c.expected) << c.text;
    EXPECT_EQ(bytes::toHex(QByteArray::fromHex("00ABff")), QStringLiteral("00abff"));
}

TEST(BytesTest, SecureRandomGivesTheCountAsked)
{
    EXPECT_EQ(bytes::secureRandom(0).size(), 0);
    EXPECT_EQ(bytes::secureRandom(33).size(), 33);
    EXPECT_NE(bytes::secureRandom(32), bytes::secureRandom(32));
}

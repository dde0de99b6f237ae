// The writer's bytes are hashed and compared, so every escape and the key order are pinned.
#include "TessarinCore/Json/CompactJsonWriter.h"

#include <gtest/gtest.h>

using namespace tessarin;

// Slashes are escaped, control characters without a short form use four lower-case hex digits, and
// non-ASCII text stays as raw UTF-8.
TEST(CompactJsonWriterTest, EscapesStringsByteForByte)
{
    const std::pair<QString, QByteArray> cases[] = {
        {QStringLiteral("a/b"), R"({"k":"a\/b"})"},
        {QStringLiteral("\"\\"), R"({"k":"\"\\"})"},
        {QStringLiteral("\b\f\n\r\t"), R"({"k":"\b\f\n\r\t"})"},
        {QString(QChar(0x01)) + QChar(0x1f), R"({"k":"\u0001\u001f"})"},
        {QStringLiteral("\u00e9\u4e2d"), QByteArray("{\"k\":\"") + QStringLiteral("\u00e9\u4e2d").toUtf8() + "\"}"},
    };
    for (const auto& [text, expected] : cases) {
        CompactJsonWriter writer;
        writer.string("k", text);
        EXPECT_EQ(writer.finish(), expected);
    }
}

TEST(CompactJsonWriterTest, SortsKeysAndLeavesOutNones)
{
    CompactJsonWriter writer;
    // Keys are added out of order on purpose. Output follows character codes: "B" comes before the
    // lower-case keys, and "a/" before "aa" because the slash sorts below letters. Empty optionals
    // drop their key instead of writing null, and raw() inserts its JSON unchanged.
    writer.integer("b", -7);
    writer.string("a/", QStringLiteral("x"));
    writer.string("c", std::optional<QString>());
    writer.integer("d", std::optional<qint64>());
    writer.integer("B", std::optional<qint64>(1));
    writer.raw("aa", "[1,{}]");
    EXPECT_EQ(writer.finish(), R"({"B":1,"a\/":"x","aa":[1,{}],"b":-7})");
    EXPECT_EQ(CompactJsonWriter().finish(), "{}");
}

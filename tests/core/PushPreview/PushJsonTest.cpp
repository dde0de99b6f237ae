// Push records fail with texts that name the key; the shared reader's complaints map onto them.
#include "TessarinCore/PushPreview/PushJson.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

#include <functional>

using namespace tessarin;

namespace {
// Parsing happens inside the try as well, so a broken document and a bad key are reported the same
// way. An empty result means that nothing was thrown.
QString failure(const QByteArray& json, const std::function<void(const QJsonObject&)>& read)
{
    try {
        read(pushjson::parseObject(json));
        return {};
    } catch (const pushjson::DecodingError& error) {
        return error.description();
    }
}
} // namespace

TEST(PushJsonTest, FailuresNameTheKey)
{
    const QString k = QStringLiteral("k");
    // A null value counts as missing for a required key. Optional readers still fail when the key
    // is there with a bad value, as "QQ" without its padding does. A number outside the range,
    // such as 256 with a limit of 255, counts as the wrong type, and one bad element fails the
    // whole array.
    const std::pair<QByteArray, std::function<void(const QJsonObject&)>> reads[] = {
        {"[]", [](const QJsonObject&) {}},
        {"{}", [&](const QJsonObject& o) { pushjson::requiredString(o, k); }},
        {R"({"k":null})", [&](const QJsonObject& o) { pushjson::requiredBool(o, k); }},
        {R"({"k":1})", [&](const QJsonObject& o) { pushjson::requiredString(o, k); }},
        {R"({"k":"QQ"})", [&](const QJsonObject& o) { pushjson::optionalBytes(o, k); }},
        {R"({"k":256})", [&](const QJsonObject& o) { pushjson::requiredInteger(o, k, 0, 255); }},
        {R"({"k":["a",1]})", [&](const QJsonObject& o) { pushjson::requiredStringArray(o, k); }},
        {R"({"k":[1,-1]})", [&](const QJsonObject& o) { pushjson::optionalIntegerArray(o, k, 0, 9); }},
    };
    // Matched to reads by index, so the two arrays must keep the same length and order; the loop
    // below takes its bound from reads and would run past the end of a shorter list.
    const char* expected[] = {
        "not a JSON object",
        R"(missing key "k")",
        R"(missing key "k")",
        R"(key "k" has the wrong type)",
        R"(key "k" is not Base64)",
        R"(key "k" has the wrong type)",
        R"(key "k" has the wrong type)",
        R"(key "k" has the wrong type)",
    };
    for (std::size_t i = 0; i < std::size(reads); ++i)
        EXPECT_EQ(failure(reads[i].first, reads[i].second), QString::fromLatin1(expected[i])) << reads[i].first.constData();

    // The expected text is taken from Qt by parsing the same input, so the test does not depend on
    // Qt's wording. The reader passed to failure() is empty, which works only because parseObject
    // throws before it is called.
    QJsonParseError parseError{};
    QJsonDocument::fromJson("{\"k\":", &parseError);
    EXPECT_EQ(failure("{\"k\":", {}), parseError.errorString()) << "the parser's own words";
}

TEST(PushJsonTest, ValuesReadWhenWellFormed)
{
    // The numbers sit on the edges of their ranges, 255 of 0 to 255 and both 0 and 9 of 0 to 9,
    // which shows that the limits are inclusive. QUI= decodes to the two letters AB.
    const QJsonObject o = pushjson::parseObject(R"({"s":"x","b":"QUI=","n":255,"f":true,"l":["a"],"i":[0,9],"z":null})");
    EXPECT_EQ(pushjson::requiredString(o, QStringLiteral("s")), QStringLiteral("x"));
    // For an optional reader null means no value and is not an error, the same for strings, bytes
    // and arrays.
    EXPECT_EQ(pushjson::optionalString(o, QStringLiteral("z")), std::nullopt);
    EXPECT_EQ(pushjson::requiredBytes(o, QStringLiteral("b")), QByteArray("AB"));
    EXPECT_EQ(pushjson::optionalBytes(o, QStringLiteral("z")), std::nullopt);
    EXPECT_EQ(pushjson::requiredInteger(o, QStringLiteral("n"), 0, 255), 255);
    EXPECT_TRUE(pushjson::requiredBool(o, QStringLiteral("f")));
    EXPECT_EQ(pushjson::requiredStringArray(o, QStringLiteral("l")), QStringList{QStringLiteral("a")});
    EXPECT_EQ(pushjson::optionalIntegerArray(o, QStringLiteral("i"), 0, 9), (QList<qint64>{0, 9}));
    EXPECT_EQ(pushjson::optionalIntegerArray(o, QStringLiteral("z"), 0, 9), std::nullopt);
}

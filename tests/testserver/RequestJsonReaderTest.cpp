// A malformed request body is refused with a 400 whose message names the key and what is wrong.
#include "tools/testserver/ApiError.h"
#include "tools/testserver/JsonReader.h"

#include <gtest/gtest.h>

#include <functional>

namespace tessarin::testserver {
namespace {

// Mixes lower and upper case on purpose: the reader returns identifiers in lower case, which an
// all-lowercase sample could not show.
const QString kId = QStringLiteral("0123456789abcdef0123456789ABCDEF");

// Returns the message of the refusal, or an empty string if nothing was thrown. No expected
// message is empty, so a body that is wrongly accepted fails the comparison. The reader is
// constructed inside the try block because a body that is not an object is refused before any key
// is read.
QString refusal(const QByteArray& body, const std::function<void(const JsonReader&)>& read)
{
    try {
        read(JsonReader(body));
        return {};
    } catch (const ApiError& error) {
        EXPECT_EQ(error.status(), 400);
        return error.message();
    }
}

TEST(RequestJsonReaderTest, RefusalsNameTheKey)
{
    const auto k = [](const char* key) { return QString::fromLatin1(key); };
    // The first two rows read nothing, since construction alone must throw. A null value counts as
    // a missing key. Base64 without its padding is refused, and "QUI=" holds 2 bytes where 3 are
    // demanded. For the range 0 to 5, the number 6, the string "1" and the fraction 1.5 share one
    // message: nothing is converted or rounded.
    const std::tuple<QByteArray, std::function<void(const JsonReader&)>, const char*> cases[] = {
        {"[]", [](const JsonReader&) {}, "body is not a JSON object"},
        {"{", [](const JsonReader&) {}, "body is not a JSON object"},
        {"{}", [&](const JsonReader& r) { r.string(k("a")); }, "missing key a"},
        {R"({"a":null})", [&](const JsonReader& r) { r.string(k("a")); }, "missing key a"},
        {R"({"a":1})", [&](const JsonReader& r) { r.string(k("a")); }, "a is not a string"},
        {R"({"a":"xyz"})", [&](const JsonReader& r) { r.id(k("a")); }, "a is not a 32-character hex identifier"},
        {R"({"a":"x"})", [&](const JsonReader& r) { r.ids(k("a")); }, "a is not an array"},
        {R"({"a":[1]})", [&](const JsonReader& r) { r.ids(k("a")); }, "a holds an invalid identifier"},
        {R"({"a":["xyz"]})", [&](const JsonReader& r) { r.ids(k("a")); }, "a holds an invalid identifier"},
        {R"({"a":"QQ"})", [&](const JsonReader& r) { r.bytes(k("a")); }, "a is not valid base64"},
        {R"({"a":7})", [&](const JsonReader& r) { r.bytes(k("a")); }, "a is not a string"},
        {R"({"a":"QUI="})", [&](const JsonReader& r) { r.bytes(k("a"), 3); }, "a must hold 3 bytes"},
        {R"({"a":6})", [&](const JsonReader& r) { r.integer(k("a"), 0, 5); }, "a is not an integer in range"},
        {R"({"a":"1"})", [&](const JsonReader& r) { r.integer(k("a"), 0, 5); }, "a is not an integer in range"},
        {R"({"a":1.5})", [&](const JsonReader& r) { r.integer(k("a"), 0, 5); }, "a is not an integer in range"},
        {"{}", [&](const JsonReader& r) { r.integer(k("a"), 0, 5); }, "missing key a"},
    };
    for (const auto& [body, read, expected] : cases)
        EXPECT_EQ(refusal(body, read), QString::fromLatin1(expected)) << body.constData() << " " << expected;
}

TEST(RequestJsonReaderTest, WellFormedBodiesRead)
{
    const JsonReader body(R"({"id":")" + kId.toLatin1() + R"(","ids":[")" + kId.toLatin1()
                          + R"("],"b":"QUI=","n":5,"s":"x","z":null})");
    EXPECT_EQ(body.id(QStringLiteral("id")), kId.toLower());
    EXPECT_EQ(body.ids(QStringLiteral("ids")), QStringList{kId.toLower()});
    EXPECT_EQ(body.bytes(QStringLiteral("b"), 2), QByteArray("AB"));
    // The upper bound belongs to the range, so 5 is accepted where 6 was refused above.
    EXPECT_EQ(body.integer(QStringLiteral("n"), 0, 5), 5);
    EXPECT_EQ(body.string(QStringLiteral("s")), QStringLiteral("x"));
    EXPECT_TRUE(body.has(QStringLiteral("s")));
    // The key is present with a null value, and has treats it as absent, in line with the "missing
    // key" refusal for null.
    EXPECT_FALSE(body.has(QStringLiteral("z")));
}

} // namespace
} // namespace tessarin::testserver

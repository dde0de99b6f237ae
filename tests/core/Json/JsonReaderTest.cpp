// Strict decoding of JSON objects: key paths in errors, integer widths, base64, optional keys.
#include "TessarinCore/Identifiers/Base64.h"
#include "TessarinCore/Json/JsonReader.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

using namespace tessarin;

namespace {
// A small nested record read the way server answers are: objects, arrays of objects, optionals.
struct PrekeyDTO {
    quint32 id = 0;
    QString pub;
    QString sig;
    qint64 expiresAt = 0;
    // Needed to compare whole prekey lists in the tests below.
    bool operator==(const PrekeyDTO&) const = default;

    static PrekeyDTO fromJson(const JsonReader& json)
    {
        // Braced initialisation evaluates from left to right, so the first bad key in this order
        // is the one reported. For {"id":1} that is "pub", although "sig" and "expiresAt" are
        // missing too.
        return PrekeyDTO{json.uint32(QStringLiteral("id")), json.string(QStringLiteral("pub")),
                         json.string(QStringLiteral("sig")), json.int64(QStringLiteral("expiresAt"))};
    }
};

struct DeviceDTO {
    QString deviceId;
    qint64 platform = 0;
    QString cert;
    std::optional<PrekeyDTO> signedPrekey;
    std::optional<QList<PrekeyDTO>> prevPrekeys;

    // Required members are read first, then the two optional ones. Errors raised inside the nested
    // PrekeyDTO::fromJson still carry the full path from the top-level object.
    static DeviceDTO fromJson(const JsonReader& json)
    {
        DeviceDTO device;
        device.deviceId = json.string(QStringLiteral("deviceId"));
        device.platform = json.int64(QStringLiteral("platform"));
        device.cert = json.string(QStringLiteral("cert"));
        // An absent key and an explicit null both leave the field empty; a value of another type
        // throws.
        if (const auto prekey = json.optionalObject(QStringLiteral("signedPrekey")))
            device.signedPrekey = PrekeyDTO::fromJson(*prekey);
        // Keeps a missing or null list apart from an empty one: the first gives nullopt, the
        // second a list with no elements.
        device.prevPrekeys = json.optionalObjectArray<PrekeyDTO>(QStringLiteral("prevPrekeys"), PrekeyDTO::fromJson);
        return device;
    }
};

struct DirectoryDTO {
    QString userId;
    QString username;
    QString ikSigPub;
    QString ikDhPub;
    QList<DeviceDTO> devices;
    qint64 dirVersion = 0;
    QString dirHead;

    // Reads the whole directory or throws at the first failure, so callers never receive a partly
    // filled record.
    static DirectoryDTO fromJson(const JsonReader& json)
    {
        DirectoryDTO directory;
        directory.userId = json.string(QStringLiteral("userId"));
        directory.username = json.string(QStringLiteral("username"));
        directory.ikSigPub = json.string(QStringLiteral("ikSigPub"));
        directory.ikDhPub = json.string(QStringLiteral("ikDhPub"));
        directory.devices = json.objectArray<DeviceDTO>(QStringLiteral("devices"), DeviceDTO::fromJson);
        directory.dirVersion = json.int64(QStringLiteral("dirVersion"));
        directory.dirHead = json.string(QStringLiteral("dirHead"));
        return directory;
    }
};

// Holds only the required members, so it also covers absent optional keys.
const QByteArray kDevice = R"({"deviceId":"d1","platform":2,"cert":"Y2VydA=="})";

// Puts the device text between the array brackets as it stands, so several devices need their own
// commas. The tail replaces the last two members, which lets a case drop or mistype them while the
// rest stays valid.
QByteArray directoryWith(const QByteArray& devices, const QByteArray& tail = R"("dirVersion":3,"dirHead":"aGVhZA==")")
{
    return R"({"userId":"u","username":"ann","ikSigPub":"cw==","ikDhPub":"ZA==","devices":[)" + devices + "]," + tail
         + "}";
}

// The error text of a decoding attempt, or "" when it decodes.
QString decodeError(const QByteArray& body)
{
    try {
        DirectoryDTO::fromJson(JsonReader::document(body));
        return {};
    } catch (const JsonDecodeError& error) {
        return error.description();
    }
}
} // namespace

TEST(JsonReaderTest, NamesTheKeyPathOfWhatFailed)
{
    // The first case decodes despite the unknown "extra" key, so added members do not break
    // reading. Array positions count from zero: a fault in the second device is reported under
    // devices[1]. The numeric cases sit just outside their types, such as 4294967296 (2^32) for an
    // unsigned 32-bit ID, and are refused rather than wrapped or rounded.
    const std::pair<QByteArray, const char*> cases[] = {
        {directoryWith(kDevice, R"("dirVersion":3,"dirHead":"x","extra":{"a":[1]})"), ""},
        {directoryWith(kDevice, R"("dirVersion":3)"), R"(missing key "dirHead")"},
        {directoryWith(kDevice + R"(,{"deviceId":"d2","platform":2})"), R"(missing key "devices[1].cert")"},
        {directoryWith(R"({"deviceId":"d1","platform":"2","cert":"c"})"), R"("devices[0].platform": expected a 64-bit integer, found a string)"},
        {directoryWith(R"({"deviceId":"d1","platform":2,"cert":"c","signedPrekey":"k"})"), R"("devices[0].signedPrekey": expected an object, found a string)"},
        {directoryWith(R"({"deviceId":"d1","platform":2,"cert":"c","signedPrekey":{"id":-1,"pub":"p","sig":"s","expiresAt":1}})"), R"("devices[0].signedPrekey.id": expected an unsigned 32-bit integer, found a number)"},
        {directoryWith(R"({"deviceId":"d1","platform":2,"cert":"c","signedPrekey":{"id":4294967296,"pub":"p","sig":"s","expiresAt":1}})"), R"("devices[0].signedPrekey.id": expected an unsigned 32-bit integer, found a number)"},
        {directoryWith(R"({"deviceId":"d1","platform":2,"cert":"c","prevPrekeys":[{"id":1}]})"), R"(missing key "devices[0].prevPrekeys[0].pub")"},
        {directoryWith(R"(7)"), R"("devices[0]": expected an object, found a number)"},
        {directoryWith(kDevice, R"("dirVersion":1.5,"dirHead":"x")"), R"("dirVersion": expected a 64-bit integer, found a number)"},
        {directoryWith(kDevice, R"("dirVersion":18446744073709551616,"dirHead":"x")"), R"("dirVersion": expected a 64-bit integer, found a number)"},
        {directoryWith(kDevice, R"("dirVersion":null,"dirHead":"x")"), R"("dirVersion": expected a 64-bit integer, found null)"},
        {"[]", "expected a JSON object at the top level"},
    };
    for (const auto& [body, expected] : cases)
        EXPECT_EQ(decodeError(body), QString::fromUtf8(expected)) << body.toStdString();
    // Only the start is compared, because the rest of the message is the parser's own wording.
    EXPECT_TRUE(decodeError("").startsWith("not valid JSON"));
}

TEST(JsonReaderTest, OptionalKeysAndExactIntegers)
{
    // Device a has null for both optional keys. Device b has the largest unsigned 32-bit ID, the
    // smallest 64-bit expiry and an empty list.
    const QByteArray body = directoryWith(
        R"({"deviceId":"a","platform":2,"cert":"c","signedPrekey":null,"prevPrekeys":null},)"
        R"({"deviceId":"b","platform":4,"cert":"c","signedPrekey":{"id":4294967295,"pub":"p","sig":"s","expiresAt":-9223372036854775808},"prevPrekeys":[]})",
        R"("dirVersion":9007199254740993,"dirHead":"h")");
    const DirectoryDTO directory = DirectoryDTO::fromJson(JsonReader::document(body));
    ASSERT_EQ(directory.devices.size(), 2);
    EXPECT_FALSE(directory.devices[0].signedPrekey);
    EXPECT_FALSE(directory.devices[0].prevPrekeys);
    ASSERT_TRUE(directory.devices[1].signedPrekey);
    EXPECT_EQ(directory.devices[1].signedPrekey->id, 4294967295u);
    EXPECT_EQ(directory.devices[1].signedPrekey->expiresAt, std::numeric_limits<qint64>::min());
    // An empty array must stay a present, empty list; device a's null gave no list at all.
    EXPECT_EQ(directory.devices[1].prevPrekeys, QList<PrekeyDTO>{});
    // 9007199254740993 is 2^53 + 1, which a double would round to 9007199254740992. Equality here
    // shows that integers do not pass through a double.
    EXPECT_EQ(directory.dirVersion, 9007199254740993LL) << "beyond 2^53 stays exact";
}

TEST(JsonReaderTest, Base64IsDecodedStrictly)
{
    // Each byte sequence has one accepted spelling. "QQ==" gives 01000001, the letter A, with four
    // zero bits left over; "QR==" would give the same byte but leaves 0001, so it is refused. The
    // last two cases hold characters outside ASCII, one of them within Latin-1 and one beyond it.
    const std::pair<QString, std::optional<QByteArray>> cases[] = {
        {"", QByteArray()},
        {"QQ==", QByteArray("A")},
        {"QUI=", QByteArray("AB")},
        {"QUJD", QByteArray("ABC")},
        {"QQ", std::nullopt},        // padding missing
        {"Q Q==", std::nullopt},     // space
        {"QQ==\n", std::nullopt},    // line break
        {"QQ=a", std::nullopt},      // padding in the middle
        {"QQ==QQ==", std::nullopt},  // two padded blocks
        {"QU-_", std::nullopt},      // URL alphabet
        {"QR==", std::nullopt},      // unused bits set
        {"QUJ=", std::nullopt},      // unused bits set, one padding character
        {"QUJDQQ==", QByteArray("ABCA")},
        {"QUJD====", std::nullopt},  // a quantum of padding only
        {"QUJDQ===", std::nullopt},  // three padding characters
        {"QUJDQ=Q=", std::nullopt},  // padding between characters of the last quantum
        {"=QUJ", std::nullopt},      // padding at the start
        {"QU=D", std::nullopt},      // padding inside a full quantum
        {QStringLiteral("QU\u00e9D"), std::nullopt},
        {QStringLiteral("QU\u4e2dD"), std::nullopt},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(base64::decodeStrict(text), expected) << text.toStdString();
    // The bits of ff fe split into 63, 63 and 56, which are "/", "/" and "4" in the standard
    // alphabet; the URL alphabet would write "_" for 63.
    EXPECT_EQ(base64::encode(QByteArray("\xff\xfe", 2)), "//4=");
    // Every length of last quantum, with bytes that set every bit.
    QByteArray bytes;
    // The byte is appended after the check, so the first round covers empty input and the last
    // covers nine bytes. That passes through each remainder of division by three, and so each
    // amount of padding.
    for (int length = 0; length < 10; ++length) {
        EXPECT_EQ(base64::decodeStrict(base64::encode(bytes)), bytes) << length;
        bytes.append(char(0xff - length * 37));
    }
}

// Callers word their own errors from the reason, the member's name and what was expected, so
// these must be right for nested keys and array elements too.
TEST(JsonReaderTest, ErrorsCarryReasonKeyPathAndExpectation)
{
    using Reason = JsonDecodeError::Reason;
    // key is the member name alone, while path also holds the enclosing objects and array
    // positions. For a fault in the second element of "l", key is "l" and path is "l[1]".
    struct Case {
        QByteArray json;
        std::function<void(const JsonReader&)> read;
        Reason reason;
        const char* key;
        const char* path;
        const char* detail;
    };
    // The readers in the table capture this helper by reference, so it must be declared before
    // them and outlive them.
    const auto s = [](const char* text) { return QString::fromLatin1(text); };
    // A number outside the allowed range counts as wrongType, and the detail states the range, so
    // 6 and 2.5 are reported alike for 0 to 5. Null has its own reason, also inside arrays. The
    // detail names what was expected even when the key is missing, but is empty for bad base64,
    // where the reason says enough.
    const Case cases[] = {
        {R"({})", [&](const JsonReader& j) { j.string(s("a")); }, Reason::missingKey, "a", "a", "a string"},
        {R"({"a":null})", [&](const JsonReader& j) { j.string(s("a")); }, Reason::nullValue, "a", "a", "a string"},
        {R"({"o":{"a":1}})", [&](const JsonReader& j) { j.object(s("o")).string(s("a")); }, Reason::wrongType, "a", "o.a", "a string"},
        {R"({"a":"QQ"})", [&](const JsonReader& j) { j.bytes(s("a")); }, Reason::notBase64, "a", "a", ""},
        {R"({"a":"QR=="})", [&](const JsonReader& j) { j.optionalBytes(s("a")); }, Reason::notBase64, "a", "a", ""},
        {R"({"l":["x",2]})", [&](const JsonReader& j) { j.stringArray(s("l")); }, Reason::wrongType, "l", "l[1]", "a string"},
        {R"({"l":"x"})", [&](const JsonReader& j) { j.stringArray(s("l")); }, Reason::wrongType, "l", "l", "an array"},
        {R"({"n":6})", [&](const JsonReader& j) { j.integer(s("n"), 0, 5); }, Reason::wrongType, "n", "n", "an integer from 0 to 5"},
        {R"({"n":-1})", [&](const JsonReader& j) { j.integer(s("n"), 0, 5); }, Reason::wrongType, "n", "n", "an integer from 0 to 5"},
        {R"({"n":2.5})", [&](const JsonReader& j) { j.integer(s("n"), 0, 5); }, Reason::wrongType, "n", "n", "an integer from 0 to 5"},
        {R"({})", [&](const JsonReader& j) { j.integer(s("n"), 0, 5); }, Reason::missingKey, "n", "n", "an integer from 0 to 5"},
        {R"({"l":[1,9]})", [&](const JsonReader& j) { j.optionalIntegerArray(s("l"), 0, 5); }, Reason::wrongType, "l", "l[1]", "an integer from 0 to 5"},
        {R"({"l":[1,null]})", [&](const JsonReader& j) { j.optionalIntegerArray(s("l"), 0, 5); }, Reason::nullValue, "l", "l[1]", "an integer from 0 to 5"},
    };
    for (const Case& c : cases) {
        try {
            c.read(JsonReader::document(c.json));
            // Reached only when the read returns normally, so a case that wrongly succeeds fails
            // the test instead of passing unnoticed.
            ADD_FAILURE() << "read without error: " << c.json.constData();
        } catch (const JsonDecodeError& error) {
            EXPECT_EQ(error.reason(), c.reason) << c.json.constData();
            EXPECT_EQ(error.key(), s(c.key)) << c.json.constData();
            EXPECT_EQ(error.path(), s(c.path)) << c.json.constData();
            EXPECT_EQ(error.detail(), s(c.detail)) << c.json.constData();
        }
    }
}

TEST(JsonReaderTest, RangesAndOptionalsReadWhenWellFormed)
{
    const JsonReader json = JsonReader::document(
        R"({"n":5,"low":-9223372036854775808,"b":"QUI=","nb":null,"l":[0,5],"nl":null})");
    // Both bounds are inclusive: 5 is accepted for 0 to 5, and the smallest 64-bit value is
    // accepted as its own lower bound.
    EXPECT_EQ(json.integer(QStringLiteral("n"), 0, 5), 5);
    EXPECT_EQ(json.integer(QStringLiteral("low"), std::numeric_limits<qint64>::min(), 0),
              std::numeric_limits<qint64>::min());
    EXPECT_EQ(json.optionalBytes(QStringLiteral("b")), QByteArray("AB"));
    // Null and absent keys read alike through the optional readers, though required readers report
    // them with different reasons.
    EXPECT_EQ(json.optionalBytes(QStringLiteral("nb")), std::nullopt);
    EXPECT_EQ(json.optionalBytes(QStringLiteral("absent")), std::nullopt);
    EXPECT_EQ(json.optionalIntegerArray(QStringLiteral("l"), 0, 5), (QList<qint64>{0, 5}));
    EXPECT_EQ(json.optionalIntegerArray(QStringLiteral("nl"), 0, 5), std::nullopt);
}

TEST(JsonReaderTest, TopLevelFailuresKeepTheParserComplaint)
{
    try {
        // The text ends before the value, so the parser itself fails. Its message is checked only
        // for being present and repeated in the description, which avoids depending on its exact
        // wording.
        JsonReader::parseObject("{\"a\":");
        ADD_FAILURE() << "parsed";
    } catch (const JsonDecodeError& error) {
        EXPECT_EQ(error.reason(), JsonDecodeError::Reason::notJson);
        EXPECT_FALSE(error.detail().isEmpty());
        EXPECT_TRUE(error.description().contains(error.detail()));
    }
    try {
        // This is valid JSON, so the reason must be notObject and not notJson.
        JsonReader::parseObject("[1]");
        ADD_FAILURE() << "parsed";
    } catch (const JsonDecodeError& error) {
        EXPECT_EQ(error.reason(), JsonDecodeError::Reason::notObject);
    }
}

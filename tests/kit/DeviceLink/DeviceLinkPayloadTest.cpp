/*
 * Checks how the payload for linking a device is written to and read from JSON, and how platform
 * names are turned into values. The round trips start from one complete payload, while the
 * decoding table builds its JSON by hand so that members can be missing or of the wrong type. Only
 * a JsonDecodeError counts there as a refusal; a different exception would leave the loop and fail
 * the test.
 */
#include "TessarinCore/Json/JsonDecodeError.h"
#include "TessarinKit/DeviceLink/DeviceLinkService.h"
#include "TessarinKit/DeviceLink/LinkPayload.h"

#include <gtest/gtest.h>

namespace tessarin {
namespace {

// A complete payload without history, the one optional part; tests that need a history add it to a
// copy.
LinkPayload payload()
{
    LinkPayload p;
    p.userId = QStringLiteral("00112233445566778899aabbccddeeff");
    p.username = QStringLiteral("ann");
    p.serverURL = QStringLiteral("http://127.0.0.1:1");
    p.ikSigPriv = p.ikDhPriv = p.adk = QStringLiteral("AAAA");
    return p;
}

TEST(DeviceLinkPayloadTest, RoundTripsWithAndWithoutHistory)
{
    LinkPayload plain = payload();
    EXPECT_EQ(LinkPayload::fromJson(plain.toJson()), plain);
    // An absent history is left out of the JSON altogether and not written as null, though null is
    // accepted on reading.
    EXPECT_FALSE(plain.toJson().contains("history"));
    LinkPayload withHistory = plain;
    withHistory.history = LinkPayload::HistoryRef{QStringLiteral("ab"), QStringLiteral("k"), QStringLiteral("n"),
                                                  QStringLiteral("s"), 1048576, 3};
    EXPECT_EQ(LinkPayload::fromJson(withHistory.toJson()), withHistory);
}

TEST(DeviceLinkPayloadTest, DecodingRules)
{
    // A fragment without braces and without adk, so each case closes it itself and decides whether
    // adk is there.
    const QByteArray base = R"("userId":"u","username":"n","serverURL":"s","ikSigPriv":"a","ikDhPriv":"b")";
    struct Case {
        const char* name;
        QByteArray json;
        bool decodes;
    };
    // History may be null or absent, but once present it must be complete: a missing chunkSize is
    // refused, and so is "1" as text, since strings aren't converted to numbers.
    const Case cases[] = {
        {"null history reads as absent", "{" + base + R"(,"adk":"c","history":null})", true},
        {"missing adk", "{" + base + "}", false},
        {"chunk size as text", "{" + base + R"(,"adk":"c","history":{"blobId":"b","key":"k","noncePrefix":"n","sha256":"s","chunkSize":"1","chunks":1}})", false},
        {"history member missing", "{" + base + R"(,"adk":"c","history":{"blobId":"b","key":"k","noncePrefix":"n","sha256":"s","chunks":1}})", false},
        {"unknown members ignored", "{" + base + R"(,"adk":"c","extra":[1]})", true},
        {"not an object", "[1]", false},
    };
    for (const Case& c : cases) {
        bool decoded = true;
        try {
            const LinkPayload p = LinkPayload::fromJson(c.json);
            // Decoding without an error isn't enough for this case, as the history must also come
            // out empty. The name is wrapped in std::string because == on two char pointers would
            // compare addresses.
            if (std::string(c.name) == "null history reads as absent") {
                EXPECT_FALSE(p.history);
            }
        } catch (const JsonDecodeError&) {
            decoded = false;
        }
        EXPECT_EQ(decoded, c.decodes) << c.name;
    }
}

TEST(DeviceLinkPayloadTest, PlatformTextsMatchExactly)
{
    using Platform = DeviceLinkService::LinkedDevice::Platform;
    EXPECT_EQ(DeviceLinkService::LinkedDevice::platformFromText(QStringLiteral("macos")), Platform::macos);
    EXPECT_EQ(DeviceLinkService::LinkedDevice::platformFromText(QStringLiteral("android")), Platform::android);
    // The comparison is case-sensitive, and a text that isn't recognised gives unknown and no
    // error.
    EXPECT_EQ(DeviceLinkService::LinkedDevice::platformFromText(QStringLiteral("MacOS")), Platform::unknown);
    EXPECT_EQ(DeviceLinkService::LinkedDevice::platformFromText(QStringLiteral("linux")), Platform::unknown);
}

} // namespace
} // namespace tessarin

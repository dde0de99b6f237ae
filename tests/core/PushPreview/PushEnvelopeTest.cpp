/*
 * Checks how a push payload in JSON becomes a PushEnvelope and how the envelope is written back.
 * The payload and expected() hold the same data as JSON and as fields. Size is tested first and
 * fails with a ProtoError, whereas bad JSON or a bad key fails with a DecodingError.
 */
#include "TessarinCore/PushPreview/PushEnvelope.h"

#include "TessarinCore/Protocol/ProtoError.h"
#include "TessarinCore/PushPreview/PushJson.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

using namespace tessarin;

namespace {
// Base64 written by hand: AAEC = 00 01 02, AwQF = 03 04 05, Bg== = 06, BwgJCg== = 07 08 09 0a, /w== = ff.
const QByteArray payload = R"({"aps":{"alert":"x"},"v":1,"h":"AAEC","w":"AwQF","p":"Bg==","g":"BwgJCg==","ch":"/w=="})";

PushEnvelope expected()
{
    // The values follow the keys v, h, w, p, g and ch, in that order.
    return PushEnvelope{1, QByteArray::fromHex("000102"), QByteArray::fromHex("030405"), QByteArray::fromHex("06"),
                        QByteArray::fromHex("0708090a"), QByteArray::fromHex("ff")};
}

// Compact output adds no line break or spaces, so the result ends in the closing brace; the size
// test cuts off that last byte to add another key.
QByteArray withoutKey(const char* key)
{
    QJsonObject object = QJsonDocument::fromJson(payload).object();
    object.remove(QString::fromLatin1(key));
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}
} // namespace

TEST(PushEnvelopeTest, DecodesThePayloadAndEncodesTheSameForm)
{
    EXPECT_EQ(PushEnvelope::fromApnsPayload(payload), expected());
    QJsonObject own = QJsonDocument::fromJson(payload).object();
    // The envelope does not keep aps, so it must go before the comparison. Comparing objects and
    // not text makes the order of keys irrelevant.
    own.remove(QStringLiteral("aps"));
    EXPECT_EQ(expected().toJson(), own);

    PushEnvelope noPreview = expected();
    // The preview is the only field left out here: without it the key p is not written at all, and
    // a payload without p decodes to the same envelope.
    noPreview.encryptedPreview.reset();
    EXPECT_FALSE(noPreview.toJson().contains(QStringLiteral("p")));
    EXPECT_EQ(PushEnvelope::fromApnsPayload(withoutKey("p")), noPreview);
}

TEST(PushEnvelopeTest, PayloadLimitIsCheckedBeforeParsing)
{
    const QByteArray base = withoutKey("aps");
    // Pad with an extra key to exactly 4096 bytes: ,"x":"..." adds 8 bytes plus the filler.
    const QByteArray exact = base.chopped(1) + ",\"x\":\"" + QByteArray(4096 - base.size() - 7, 'a') + "\"}";
    ASSERT_EQ(exact.size(), 4096);
    // The unknown key x is ignored, and aps may be missing.
    EXPECT_EQ(PushEnvelope::fromApnsPayload(exact), expected());
    try {
        // These bytes are not JSON either, so getting the size error shows that the parser was not
        // reached.
        PushEnvelope::fromApnsPayload(QByteArray(4097, '{'));
        ADD_FAILURE();
    } catch (const ProtoError& error) {
        EXPECT_EQ(error, ProtoError::malformed(QStringLiteral("APNs payload exceeds 4 KB")));
    }
}

TEST(PushEnvelopeTest, MalformedPayloadsFailToDecode)
{
    // Unlike p, the keys ch and v are required. replace() edits the array it is called on, so each
    // row works on a copy of payload. The version must be a whole number: neither the string "1"
    // nor 1.5 is converted.
    const QByteArray cases[] = {
        withoutKey("ch"),
        withoutKey("v"),
        QByteArray(payload).replace("\"AAEC\"", "\"AAE\""),   // bad padding
        QByteArray(payload).replace("\"AAEC\"", "\"AA*C\""),  // not the alphabet
        QByteArray(payload).replace("\"v\":1", "\"v\":\"1\""),
        QByteArray(payload).replace("\"v\":1", "\"v\":1.5"),
        QByteArray("[1]"),
        QByteArray("{"),
    };
    for (const QByteArray& input : cases)
        EXPECT_THROW(PushEnvelope::fromApnsPayload(input), pushjson::DecodingError) << input.constData();
}

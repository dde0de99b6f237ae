/*
 * Pins the JSON form of MessagePayload and PushPayload and the rules derived from a payload's
 * kind. Encoding is checked byte for byte, then by a round trip with every field set, and decoding
 * is checked with input that must be tolerated and input that must be refused. Further tests cover
 * previews, push kinds and control flags, the limits on call candidates, and the small payload
 * shown in a push.
 */
#include "TessarinKit/Payload/MessagePayload.h"
#include "TessarinKit/Payload/PushPayload.h"

#include <gtest/gtest.h>

namespace tessarin {
namespace {

using PayloadKind = MessagePayload::Kind;

const QString userHex = QStringLiteral("00112233445566778899aabbccddeeff");
const QString msgHex = QStringLiteral("0123456789abcdef0123456789abcdef");

// Every value is fixed because the encoding test compares whole byte strings. The key contains a
// slash on purpose, to show that it is escaped inside attachments as well.
MessagePayload::Attachment sampleImage()
{
    MessagePayload::Attachment attachment;
    attachment.blobId = msgHex;
    attachment.key = QStringLiteral("a2V5/w==");
    attachment.noncePrefix = QStringLiteral("AAAAAA==");
    attachment.sha256 = QStringLiteral("c2hh");
    attachment.size = 1234;
    attachment.chunkSize = 65536;
    attachment.chunks = 1;
    attachment.name = QStringLiteral("a.png");
    attachment.w = 640;
    attachment.h = 480;
    MessagePayload::Thumb thumb;
    thumb.blobId = userHex;
    thumb.key = QStringLiteral("dA==");
    thumb.noncePrefix = QStringLiteral("bg==");
    thumb.sha256 = QStringLiteral("aA==");
    thumb.size = 99;
    thumb.chunkSize = 4096;
    thumb.chunks = 1;
    attachment.thumb = thumb;
    return attachment;
}

// The stored and sealed bytes are shared with other clients: pin them.
TEST(MessagePayloadTest, EncodesTheFixedByteForm)
{
    // Covers the text that encoders treat differently: a slash becomes \/, quotes and the line
    // break are escaped, and Chinese characters are written as plain UTF-8.
    const auto reply = MessagePayload::text(QStringLiteral("见 http://a/b \"ok\"\n"),
                                            MessagePayload::Quote{msgHex, userHex, QStringLiteral("原文")},
                                            QStringList{userHex});
    // Keys are written in alphabetical order at each level and without spaces, so b comes before
    // mentions, quote and t whatever order the fields were set in.
    EXPECT_EQ(reply.encode(),
              QByteArray("{\"b\":\"\xe8\xa7\x81 http:\\/\\/a\\/b \\\"ok\\\"\\n\",\"mentions\":[\"") + userHex.toLatin1()
                  + "\"],\"quote\":{\"mid\":\"" + msgHex.toLatin1() + "\",\"preview\":\"\xe5\x8e\x9f\xe6\x96\x87\","
                  + "\"senderUid\":\"" + userHex.toLatin1() + "\"},\"t\":\"text\"}");

    // Fields without a value are left out completely, not written as null.
    EXPECT_EQ(MessagePayload::text(QStringLiteral("hi")).encode(), QByteArray(R"({"b":"hi","t":"text"})"));

    MessagePayload image;
    image.t = PayloadKind::image;
    image.att = QList<MessagePayload::Attachment>{sampleImage()};
    EXPECT_EQ(image.encode(),
              QByteArray(R"({"att":[{"blobId":")") + msgHex.toLatin1()
                  + R"(","chunkSize":65536,"chunks":1,"h":480,"key":"a2V5\/w==","name":"a.png",)"
                  + R"("noncePrefix":"AAAAAA==","sha256":"c2hh","size":1234,"thumb":{"blobId":")" + userHex.toLatin1()
                  + R"(","chunkSize":4096,"chunks":1,"key":"dA==","noncePrefix":"bg==","sha256":"aA==","size":99},)"
                  + R"("w":640}],"t":"image"})");

    MessagePayload typing;
    typing.t = PayloadKind::typing;
    typing.active = false;
    // A number of this size must appear as plain digits, without an exponent or a decimal point.
    typing.seq = 1700000000000000;
    EXPECT_EQ(typing.encode(), QByteArray(R"({"active":false,"seq":1700000000000000,"t":"typing"})"));
    EXPECT_EQ(typing.encode(), typing.encode());
}

TEST(MessagePayloadTest, EveryFieldSurvivesARoundTrip)
{
    // The combination of fields makes no sense as a message. It is meant to fill every field, so
    // that one forgotten by the encoder or decoder makes the comparison fail.
    MessagePayload payload;
    payload.t = PayloadKind::callNegotiate;
    payload.b = QStringLiteral("body");
    payload.quote = MessagePayload::Quote{msgHex, userHex, QStringLiteral("p")};
    // Present but empty, which must stay distinct from absent after decoding.
    payload.mentions = QStringList{};
    payload.att = QList<MessagePayload::Attachment>{sampleImage()};
    payload.att->first().durMs = 1500;
    payload.att->first().waveform = QStringLiteral("AAEC");
    payload.att->first().mime = QStringLiteral("audio/mp4");
    payload.target = msgHex;
    payload.upTo = msgHex;
    payload.name = QStringLiteral("群");
    // The largest value an unsigned 32-bit number holds, 2^32 - 1. A signed 32-bit conversion on
    // the way would spoil it.
    payload.epochId = 4294967295u;
    payload.mek = QStringLiteral("bWVr");
    payload.active = true;
    payload.seq = -3;
    payload.viewedBlobs = QStringList{msgHex};
    payload.requestViewed = true;
    payload.callId = QStringLiteral("call-1");
    payload.sdp = QStringLiteral("v=0");
    // The second candidate has no middle value, so the optional field is covered both present and
    // absent.
    payload.cands = QList<CallCandidate>{{QStringLiteral("candidate:1"), QStringLiteral("0"), 0},
                                         {QStringLiteral("candidate:2"), std::nullopt, 1}};
    payload.sdpType = QStringLiteral("offer");
    payload.expiresAt = 1700000000000;
    payload.reason = QStringLiteral("busy");
    payload.toDevice = userHex;
    payload.outcome = QStringLiteral("completed");
    payload.durationSec = 61;

    const QByteArray bytes = payload.encode();
    // No string above contains the word, so finding null here would mean that an absent field was
    // written, in this case the second candidate's middle value.
    EXPECT_FALSE(bytes.contains("null"));
    EXPECT_EQ(MessagePayload::decode(bytes), payload);
    // An empty array is a present value and is written.
    EXPECT_TRUE(bytes.contains(R"("mentions":[])"));
}

TEST(MessagePayloadTest, DecodesLeniently)
{
    const auto bump = MessagePayload::decode(R"({"t":"syncBump"})");
    EXPECT_EQ(bump.t, PayloadKind::syncBump);
    EXPECT_EQ(bump.encode(), QByteArray(R"({"t":"syncBump"})"));

    // An explicit null is read like a missing field and is not a type error, so there is also no
    // preview and no body to store.
    const auto nullBody = MessagePayload::decode(R"({"t":"text","b":null,"quote":null})");
    EXPECT_FALSE(nullBody.b.has_value());
    EXPECT_FALSE(nullBody.previewText().has_value());
    EXPECT_FALSE(nullBody.storedBody().has_value());

    // Unknown keys are ignored, so payloads with newer fields can still be read. They are not kept
    // either: encoding again writes only the known fields, in sorted order.
    const auto extra = MessagePayload::decode(R"({"zz":1,"t":"text","b":"x","newField":{"a":[1]}})");
    EXPECT_EQ(extra.encode(), QByteArray(R"({"b":"x","t":"text"})"));

    EXPECT_EQ(MessagePayload::decode(R"({"t":"momentsKey","epochId":4294967295})").epochId, 4294967295u);
}

TEST(MessagePayloadTest, RefusesUnknownKindsAndMalformedRecords)
{
    struct Case {
        const char* json;
        MessagePayload::DecodeError::Kind expected;
    };
    using E = MessagePayload::DecodeError::Kind;
    // Kinds are compared with case, and an unknown but well-formed kind is reported apart from
    // broken input. The numbers sit just outside their ranges: epochId refuses -1 and 2^32 =
    // 4294967296, and seq refuses a fraction and 2^64 - 1, which does not fit a signed 64-bit
    // value. Records that lack a required field are refused, such as a quote without a preview. In
    // the last two strings a surrogate escape stands without its partner.
    const Case cases[] = {
        {R"({"t":"video"})", E::unknownKind},
        {R"({"t":"Text"})", E::unknownKind},
        {R"({"b":"no kind"})", E::malformed},
        {R"({"t":3})", E::malformed},
        {R"(["t","text"])", E::malformed},
        {R"({"t":"text")", E::malformed},
        {R"({"t":"momentsKey","epochId":-1})", E::malformed},
        {R"({"t":"momentsKey","epochId":4294967296})", E::malformed},
        {R"({"t":"typing","seq":1.5})", E::malformed},
        {R"({"t":"typing","seq":18446744073709551615})", E::malformed},
        {R"({"t":"typing","active":"yes"})", E::malformed},
        {R"({"t":"text","b":7})", E::malformed},
        {R"({"t":"text","mentions":["a",2]})", E::malformed},
        {R"({"t":"text","quote":{"mid":"a","senderUid":"b"}})", E::malformed},
        {R"({"t":"file","att":[{"blobId":"a","key":"k","noncePrefix":"n","size":1,"chunkSize":1,"chunks":1}]})",
         E::malformed},
        {R"({"t":"file","att":{"blobId":"a"}})", E::malformed},
        {R"({"t":"callCandidates","cands":[{"c":"candidate:1"}]})", E::malformed},
        {R"({"t":"text","b":"a\ud96eb"})", E::malformed},
        {R"({"t":"text","mentions":["\udc00"]})", E::malformed},
    };
    for (const Case& c : cases) {
        try {
            MessagePayload::decode(QByteArray(c.json));
            ADD_FAILURE() << "decoded: " << c.json;
        } catch (const MessagePayload::DecodeError& error) {
            EXPECT_EQ(error.kind(), c.expected) << c.json;
        }
    }
    try {
        MessagePayload::decode(R"({"t":"video"})");
    } catch (const MessagePayload::DecodeError& error) {
        // The error carries the kind as it was received, so a caller can tell which one it did not
        // know.
        EXPECT_EQ(error.rawKind(), QStringLiteral("video"));
    }
}

TEST(MessagePayloadTest, KindsHaveTheirPreviewsAndClasses)
{
    struct Case {
        PayloadKind kind;
        std::optional<QString> preview;
        int pushKind;
        bool control;
    };
    // Control kinds are not the same as kinds without a preview: recall and groupMeta have a
    // preview and are still control messages. The push kind is a separate mapping, and kinds
    // without a value of their own share 1.
    const Case cases[] = {
        {PayloadKind::image, QStringLiteral("[图片]"), 2, false},
        {PayloadKind::file, QStringLiteral("[文件] "), 3, false},
        {PayloadKind::voice, QStringLiteral("[语音]"), 4, false},
        {PayloadKind::recall, QStringLiteral("撤回了一条消息"), 1, true},
        {PayloadKind::receipt, std::nullopt, 1, true},
        {PayloadKind::typing, std::nullopt, 1, true},
        {PayloadKind::groupMeta, QStringLiteral("群资料已更新"), 1, true},
        {PayloadKind::momentsKey, std::nullopt, 1, true},
        {PayloadKind::profile, std::nullopt, 1, true},
        {PayloadKind::syncBump, std::nullopt, 1, true},
        {PayloadKind::deviceAdded, QStringLiteral("添加了新设备"), 1, false},
        {PayloadKind::callInvite, std::nullopt, 7, true},
        {PayloadKind::callCandidates, std::nullopt, 1, true},
        {PayloadKind::callLog, QStringLiteral("[语音通话]"), 6, false},
    };
    for (const Case& c : cases) {
        MessagePayload payload;
        payload.t = c.kind;
        // The raw name must lead back to the same kind, since it is what goes into the t field.
        const QString raw = MessagePayload::rawValue(c.kind);
        EXPECT_EQ(payload.previewText(), c.preview) << raw.toStdString();
        EXPECT_EQ(payload.pushKind(), c.pushKind) << raw.toStdString();
        EXPECT_EQ(payload.isControl(), c.control) << raw.toStdString();
        EXPECT_EQ(MessagePayload::kindFromRawValue(raw), c.kind);
        // These payloads have neither a body nor an attachment, so there is nothing to store, even
        // for kinds that show a fixed preview.
        EXPECT_FALSE(payload.storedBody().has_value());
    }

    MessagePayload file;
    file.t = PayloadKind::file;
    file.att = QList<MessagePayload::Attachment>{sampleImage()};
    file.att->first().name = QStringLiteral("a.pdf");
    // The preview adds the file name to the fixed label, while the stored body is the bare name.
    EXPECT_EQ(file.previewText(), QStringLiteral("[文件] a.pdf"));
    EXPECT_EQ(file.storedBody(), QStringLiteral("a.pdf"));
    // Without a name the label remains, including its trailing space.
    file.att->first().name.reset();
    EXPECT_EQ(file.previewText(), QStringLiteral("[文件] "));

    EXPECT_EQ(MessagePayload::text(QStringLiteral("hi")).storedBody(), QStringLiteral("hi"));
    EXPECT_EQ(MessagePayload::recall(MessageID::fromHex(msgHex)).encode(), QByteArray(R"({"t":"recall","target":")") + msgHex.toLatin1() + "\"}");

    MessagePayload receipt;
    receipt.t = PayloadKind::receipt;
    EXPECT_FALSE(receipt.isViewedStateReceipt());
    // The presence of requestViewed decides, not its value: false still makes this a receipt about
    // viewed state, while an unset field does not.
    receipt.requestViewed = false;
    EXPECT_TRUE(receipt.isViewedStateReceipt());
}

TEST(MessagePayloadTest, SanitizesCallCandidates)
{
    const CallCandidate good{QStringLiteral("candidate:1 1 udp 1 1.2.3.4 5 typ host"), std::nullopt, 0};
    struct Case {
        CallCandidate candidate;
        bool kept;
    };
    // Each limit is tested on both sides. The prefix candidate: has 10 characters, so 502 more
    // give 512, which is kept, and 503 give 513, which is refused. The middle field may have 16
    // characters but not 17, and the index must lie between 0 and 7. An empty string, a different
    // prefix and a trailing line break are refused as well.
    const Case cases[] = {
        {good, true},
        {{QStringLiteral("candidate:") + QString(502, QLatin1Char('x')), QStringLiteral("0"), 7}, true},
        {{QStringLiteral("candidate:") + QString(503, QLatin1Char('x')), std::nullopt, 0}, false},
        {{QString(), std::nullopt, 0}, false},
        {{QStringLiteral("cand:1"), std::nullopt, 0}, false},
        {{good.c + QStringLiteral("\r\n"), std::nullopt, 0}, false},
        {{good.c, std::nullopt, 8}, false},
        {{good.c, std::nullopt, -1}, false},
        {{good.c, QString(16, QLatin1Char('m')), 1}, true},
        {{good.c, QString(17, QLatin1Char('m')), 1}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CallCandidate::sanitized({c.candidate}).size(), c.kept ? 1 : 0) << c.candidate.c.left(40).toStdString();
    }
    // Twenty candidates are kept, equal ones included, so duplicates are not merged. With 21 the
    // whole list is dropped and not cut down to 20.
    EXPECT_EQ(CallCandidate::sanitized(QList<CallCandidate>(20, good)).size(), 20);
    EXPECT_TRUE(CallCandidate::sanitized(QList<CallCandidate>(21, good)).isEmpty());
    EXPECT_TRUE(CallCandidate::sanitized({}).isEmpty());
}

TEST(MessagePayloadTest, PushPreviewRoundTrips)
{
    // Leaves the optional second field empty and puts a slash in the text, so both the omission
    // and the escaping have to survive the round trip.
    const PushPayload push{QStringLiteral("alice"), std::nullopt, QStringLiteral("hi/there"), userHex, msgHex, 1};
    EXPECT_EQ(PushPayload::decode(push.encode()), push);
    // The k field is missing here, and it is required, unlike the optional field left out above.
    EXPECT_THROW(PushPayload::decode(R"({"s":"a","c":"c","m":"m"})"), MessagePayload::DecodeError);
    // A lone surrogate would come back as a replacement character, not as what was sent.
    EXPECT_THROW(PushPayload::decode(R"({"s":"\u674e\ud96e","c":"c","m":"m","k":0})"), MessagePayload::DecodeError);
    // A complete surrogate pair is valid and becomes one character: 0x10000 + (0x3D << 10) + 0x200
    // = 0x1F600. The check for lone surrogates must not refuse it.
    EXPECT_EQ(PushPayload::decode(R"({"s":"\ud83d\ude00","c":"c","m":"m","k":0})").s, QStringLiteral("\U0001F600"));
}

} // namespace
} // namespace tessarin

/*
 * Pins the frame format: one type byte, then a payload whose form depends on the type. Outbound
 * frames are compared byte for byte, while inbound ones are decoded into the matching
 * Frame::Inbound alternative. Deliver hands the bytes after its id to the envelope decoder, so
 * envelope errors come through unchanged. Outbound types are refused when they arrive as input.
 */
#include "TessarinCore/Protocol/Frame.h"

#include "tests/core/Protocol/CodecTestSupport.h"

using namespace tessarin;
using tessarin::test::expectProtoError;
using tessarin::test::hex;
using tessarin::test::repeated;

namespace {
// A 77-byte envelope: the 76 fixed bytes and a header of one byte.
const QByteArray smallEnvelope = hex("01 0001 aa 40") + repeated("5a", 64) + hex("00000000 0000 0000");
}

TEST(FrameTest, OutboundFramesByteForByte)
{
    // Integers go out with the high byte first: 258 is 01 02 at the end of eight bytes, and 100 is
    // 0064 in two. The send frames take their payload as it is, since abcd is no valid envelope,
    // and make accepts a type that has no meaning here.
    EXPECT_EQ(Frame::ack(1), hex("02 0000000000000001"));
    EXPECT_EQ(Frame::backlogRequest(258, 100), hex("05 0000000000000102 0064"));
    EXPECT_EQ(Frame::ping(), hex("06"));
    EXPECT_EQ(Frame::send(hex("abcd")), hex("01 abcd"));
    EXPECT_EQ(Frame::sendEphemeral(hex("abcd")), hex("07 abcd"));
    EXPECT_EQ(Frame::make(0x42, {}), hex("42"));
}

TEST(FrameTest, DecodesEveryInboundKind)
{
    struct Case {
        const char* label;
        QByteArray input;
        Frame::Inbound expected;
    };
    // Ids are signed, so eight ff bytes read as -1. An error keeps its number even when no code is
    // known for it, as with 04d2 = 1234, and a byte that is not UTF-8 becomes U+FFFD instead of
    // failing the frame. Pong ignores any payload.
    const Case cases[] = {
        {"deliver", hex("81 ffffffffffffffff") + smallEnvelope, Frame::Deliver{-1, Envelope::decode(smallEnvelope)}},
        {"accepted", hex("82") + repeated("22", 16) + hex("0000000000000105"),
         Frame::Accepted{MessageID::fromBytes(repeated("22", 16)), 261}},
        {"error", hex("83 03e9") + QByteArray("x"), Frame::Error{1001, QStringLiteral("x")}},
        {"error without text", hex("83 03e9"), Frame::Error{1001, QString()}},
        {"error unknown code", hex("83 04d2 6f6b"), Frame::Error{1234, QStringLiteral("ok")}},
        {"error bad utf-8", hex("83 0579 61ff62"), Frame::Error{1401, QStringLiteral("a\uFFFDb")}},
        {"backlog", hex("84 0000000000000007"), Frame::Backlog{7}},
        {"pong", hex("86"), Frame::Pong{}},
        {"pong with payload", hex("86 010203"), Frame::Pong{}},
        {"moments changed", hex("87"), Frame::MomentsChanged{}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Frame::decodeInbound(c.input), c.expected) << c.label;
}

TEST(FrameTest, DecodeErrors)
{
    // Accepted needs exactly 16 + 8 = 24 bytes and backlog exactly 8; one too many is reported as
    // truncated, just like one too few. Unlike pong, the moments frame must be empty.
    const test::DecodeErrorCase cases[] = {
        {"empty", QByteArray(), ProtoError::truncated()},
        {"deliver short id", hex("81") + repeated("00", 7), ProtoError::truncated()},
        {"deliver no envelope", hex("81") + repeated("00", 8), ProtoError::truncated()},
        {"deliver bad envelope", hex("81") + repeated("00", 8) + hex("02"), ProtoError::unsupportedVersion(2)},
        {"accepted 23", hex("82") + repeated("00", 23), ProtoError::truncated()},
        {"accepted 25", hex("82") + repeated("00", 25), ProtoError::truncated()},
        {"error one byte", hex("83 03"), ProtoError::truncated()},
        {"backlog 7", hex("84") + repeated("00", 7), ProtoError::truncated()},
        {"backlog 9", hex("84") + repeated("00", 9), ProtoError::truncated()},
        {"moments payload", hex("87 00"), ProtoError::malformed(QStringLiteral("MomentsChanged payload"))},
        {"unused type", hex("85"), ProtoError::malformed(QStringLiteral("未知帧类型 0x85"))},
        {"outbound type", hex("01"), ProtoError::malformed(QStringLiteral("未知帧类型 0x1"))},
        {"ping type", hex("06"), ProtoError::malformed(QStringLiteral("未知帧类型 0x6"))},
    };
    test::expectDecodeErrors(cases, [](const QByteArray& input) { Frame::decodeInbound(input); });
}

TEST(FrameTest, ErrorCodes)
{
    EXPECT_EQ(Frame::codeFromRaw(1401), Frame::Code::unauthorized);
    EXPECT_EQ(Frame::codeFromRaw(1001), Frame::Code::badFrame);
    EXPECT_EQ(Frame::codeFromRaw(1500), Frame::Code::internalError);
    // Numbers without a code give nullopt, which is why Frame::Error carries the raw number.
    EXPECT_EQ(Frame::codeFromRaw(1234), std::nullopt);
    EXPECT_EQ(Frame::codeFromRaw(1008), std::nullopt);
}

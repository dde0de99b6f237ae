/*
 * Checks the message header in both directions against a hand-written layout of 110 fixed bytes
 * followed by a list of extensions. A parsed header keeps the bytes it came from and wireBytes()
 * returns those, while a header built from fields is encoded afresh. Changing an extension through
 * setTLV drops the kept bytes; assigning a field does not. The error tables fix the order of
 * checks in parse and encode, and the remaining tests cover the extension accessors and negative
 * times.
 */
#include "TessarinCore/Protocol/MessageHeader.h"

#include "tests/core/Protocol/CodecTestSupport.h"

using namespace tessarin;
using tessarin::test::expectProtoError;
using tessarin::test::hex;
using tessarin::test::repeated;

namespace {
// Written by hand from the layout: version, suite, class, flags, four ids, time, key, E, list.
QByteArray fixedPart(const char* start, const char* extLength)
{
    // The sizes are 4 + 4 * 16 + 8 + 32 + 2 = 110, given four bytes in start and two in extLength.
    // The list length therefore sits at offset 108, and callers append the list themselves.
    return hex(start) + repeated("11", 16) + repeated("22", 16) + repeated("33", 16) + repeated("44", 16)
        + hex("0000018bcfe56800") + repeated("55", 32) + hex(extLength);
}

// 001a is 26: the first entry takes 1 + 2 + 4 = 7 bytes and the second 1 + 2 + 16 = 19.
const QByteArray withExtensions = fixedPart("01 01 00 05", "001a") + hex("01 0004 0000002a") + hex("05 0010")
    + repeated("66", 16);

MessageHeader sampleHeader()
{
    // Suite and class keep their defaults, which encode as 01 and 00. The two flags, 0x01 and
    // 0x04, give the byte 05.
    MessageHeader header;
    header.flags = Proto::Flags{Proto::Flags::pushPart, Proto::Flags::group};
    header.conversationID = ConversationID::fromBytes(repeated("11", 16));
    header.messageID = MessageID::fromBytes(repeated("22", 16));
    header.senderUserID = UserID::fromBytes(repeated("33", 16));
    header.senderDeviceID = DeviceID::fromBytes(repeated("44", 16));
    header.sentAtMillis = 0x18bcfe56800;
    header.senderEphemeralPub = repeated("55", 32);
    header.ext = {TLV{1, hex("0000002a")}, TLV{5, repeated("66", 16)}};
    return header;
}
} // namespace

TEST(MessageHeaderTest, EncodesAndParsesTheFixedVector)
{
    const MessageHeader header = sampleHeader();
    EXPECT_EQ(header.encode(), withExtensions);
    EXPECT_EQ(header.wireBytes(), withExtensions);
    // A header built from fields has no received bytes, so here wireBytes() has to come from
    // encode().
    EXPECT_FALSE(header.raw().has_value());

    const MessageHeader parsed = MessageHeader::parse(withExtensions);
    EXPECT_EQ(parsed.raw(), withExtensions);
    EXPECT_EQ(parsed.ext, header.ext);
    EXPECT_EQ(parsed.flags.rawValue(), 0x05);
    EXPECT_EQ(parsed.senderDeviceID, header.senderDeviceID);
    EXPECT_EQ(parsed.sentAtMillis, header.sentAtMillis);
    EXPECT_EQ(parsed.groupEpoch(), 42u);
    EXPECT_EQ(parsed.tlvValue(Proto::TLVType::replyToMsgID), repeated("66", 16));
    MessageHeader withoutRaw = parsed;
    // Writing the value the entry already has leaves the list as it was but drops the kept bytes,
    // so the result can be compared with the header built from fields.
    withoutRaw.setTLV(Proto::TLVType::groupEpoch, hex("0000002a"));
    EXPECT_EQ(withoutRaw, header);
}

TEST(MessageHeaderTest, HeaderWithoutExtensionsIsExactly110Bytes)
{
    MessageHeader header = sampleHeader();
    header.ext.clear();
    const QByteArray bytes = header.encode();
    EXPECT_EQ(bytes, fixedPart("01 01 00 05", "0000"));
    const MessageHeader parsed = MessageHeader::parse(bytes);
    EXPECT_TRUE(parsed.ext.isEmpty());
    EXPECT_EQ(parsed.wireBytes(), bytes);
}

TEST(MessageHeaderTest, ParseKeepsReceivedBytesAndTheSuiteAsSent)
{
    // Parse accepts suite 7 and extension type 9, though neither has a named value, and keeps both
    // as numbers. The list length 000a is 3 + 7.
    const QByteArray bytes = fixedPart("01 07 01 00", "000a") + hex("09 0007 01020304050607");
    MessageHeader parsed = MessageHeader::parse(bytes);
    EXPECT_EQ(parsed.suite, 7);
    EXPECT_EQ(parsed.messageClass, Proto::MessageClass::ephemeral);
    EXPECT_EQ(parsed.ext, (QList<TLV>{TLV{9, hex("01020304050607")}}));
    // Assigning a field keeps the received bytes; only setTLV drops them.
    parsed.sentAtMillis = 1;
    EXPECT_EQ(parsed.wireBytes(), bytes);
    parsed.setTLV(Proto::TLVType::groupEpoch, hex("00000001"));
    EXPECT_FALSE(parsed.raw().has_value());
    // No entry of type 1 existed, so setTLV appends one after the unknown entry, which survives:
    // 10 + 7 = 17 bytes at the end.
    EXPECT_EQ(parsed.wireBytes().right(17), hex("09 0007 01020304050607 01 0004 00000001"));
}

TEST(MessageHeaderTest, ParseErrorsInCheckOrder)
{
    // The version row also has reserved flags set, and the flags row also has a bad class, so each
    // shows which fault wins. In the last two rows the list length matches the input and the fault
    // lies inside: 9 bytes leave 2 after the first entry, too few for a type and length, and 18
    // bytes leave 15 for a value declared as 16.
    const test::DecodeErrorCase cases[] = {
        {"empty", QByteArray(), ProtoError::shortHeader(0)},
        {"109 bytes", fixedPart("01 01 00 00", "0000").chopped(1), ProtoError::shortHeader(109)},
        {"version first", fixedPart("02 01 00 ff", "0000"), ProtoError::unsupportedVersion(2)},
        {"flags before class", fixedPart("01 01 05 10", "0000"), ProtoError::reservedFlagsSet(16)},
        {"class", fixedPart("01 01 02 00", "0000"), ProtoError::badClass(2)},
        {"short list", fixedPart("01 01 00 00", "000a") + hex("01020304"), ProtoError::extLenMismatch(10, 4)},
        {"trailing", fixedPart("01 01 00 00", "0000") + hex("0102"), ProtoError::extLenMismatch(0, 2)},
        {"two bytes left", fixedPart("01 01 00 00", "0009") + hex("01 0004 0000002a 0200"), ProtoError::badTLV()},
        {"value overruns", fixedPart("01 01 00 00", "0012") + hex("05 0010") + repeated("aa", 15), ProtoError::badTLV()},
    };
    test::expectDecodeErrors(cases, [](const QByteArray& input) { MessageHeader::parse(input); });
}

TEST(MessageHeaderTest, EncodeErrorsInCheckOrder)
{
    struct Case {
        const char* label;
        std::function<void(MessageHeader&)> change;
        ProtoError expected;
    };
    // Lengths are checked per value and then for the whole list. Two values of 40000 each fit a
    // two-byte length, but with their 3-byte heads they make 80006. One value of 65533 makes
    // 65536, one over the limit.
    const Case cases[] = {
        {"short key", [](MessageHeader& h) { h.senderEphemeralPub.chop(1); }, ProtoError::badKeyLength(32, 31)},
        {"reserved flag before extensions",
         [](MessageHeader& h) {
             h.flags = Proto::Flags(0x20);
             h.ext = {TLV{1, QByteArray(65536, 'x')}};
         },
         ProtoError::reservedFlagsSet(32)},
        {"one value too long", [](MessageHeader& h) { h.ext = {TLV{1, QByteArray(65536, 'x')}}; },
         ProtoError::malformed(QStringLiteral("TLV 0x1 超长"))},
        {"unknown type too long", [](MessageHeader& h) { h.ext = {TLV{0xab, QByteArray(70000, 'x')}}; },
         ProtoError::malformed(QStringLiteral("TLV 0xab 超长"))},
        {"list too long",
         [](MessageHeader& h) { h.ext = {TLV{1, QByteArray(40000, 'x')}, TLV{2, QByteArray(40000, 'y')}}; },
         ProtoError::malformed(QStringLiteral("ext 总长超过 65535"))},
        {"list one over", [](MessageHeader& h) { h.ext = {TLV{1, QByteArray(65533, 'x')}}; },
         ProtoError::malformed(QStringLiteral("ext 总长超过 65535"))},
    };
    for (const Case& c : cases) {
        MessageHeader header = sampleHeader();
        c.change(header);
        expectProtoError([&] { header.encode(); }, c.expected, c.label);
    }
    MessageHeader largest = sampleHeader();
    // 65532 + 3 fills the list length to exactly 65535, the largest that can be written.
    largest.ext = {TLV{1, QByteArray(65532, 'x')}};
    EXPECT_EQ(largest.encode().size(), 110 + 65535);
}

TEST(MessageHeaderTest, ExtensionAccessors)
{
    MessageHeader header = sampleHeader();
    // Type 1 appears twice on purpose, and the type 4 value is one byte short of the 32 that
    // peerDirHead() accepts.
    header.ext = {TLV{1, hex("00000007")}, TLV{1, hex("00000009")}, TLV{4, repeated("ee", 31)}};
    EXPECT_EQ(header.groupEpoch(), 7u);
    EXPECT_EQ(header.peerDirHead(), std::nullopt);
    header.setTLV(Proto::TLVType::groupEpoch, hex("000001"));
    // setTLV stores a value of the wrong length without complaint; the typed accessor then gives
    // nullopt. It does not go on to the second entry, which still holds 9.
    EXPECT_EQ(header.groupEpoch(), std::nullopt);
    EXPECT_EQ(header.ext[1].value, hex("00000009"));
    header.setTLV(Proto::TLVType::peerDirHead, repeated("ee", 32));
    EXPECT_EQ(header.peerDirHead(), repeated("ee", 32));
    // Both calls replaced the first entry of their type in place, so the list has not grown.
    EXPECT_EQ(header.ext.size(), 3);
    EXPECT_EQ(header.tlvValue(Proto::TLVType::momentsEpoch), std::nullopt);
}

TEST(MessageHeaderTest, NegativeTimeIsTwosComplement)
{
    MessageHeader header = sampleHeader();
    header.ext.clear();
    header.sentAtMillis = -1;
    const QByteArray bytes = header.encode();
    // The time follows 4 leading bytes and four ids of 16, so it starts at offset 68.
    EXPECT_EQ(bytes.mid(68, 8), repeated("ff", 8));
    EXPECT_EQ(MessageHeader::parse(bytes).sentAtMillis, -1);
}

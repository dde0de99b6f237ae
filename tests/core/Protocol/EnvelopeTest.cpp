/*
 * Holds the envelope codec to bytes written by hand, so encode and decode are each checked against
 * the layout and not just against each other. sample() and vector describe the same envelope, once
 * as fields and once as bytes. The encode error rows spoil the fields and the decode error rows
 * feed broken bytes; rows with two faults settle which check comes first. The last test looks up
 * the wrap of one device and cuts an envelope down to it.
 */
#include "TessarinCore/Protocol/Envelope.h"

#include "tests/core/Protocol/CodecTestSupport.h"

using namespace tessarin;
using tessarin::test::expectProtoError;
using tessarin::test::hex;
using tessarin::test::repeated;

namespace {
// Both ids must stay above vector and beforeWraps: objects at this scope are initialised from top
// to bottom, and those two copy the id bytes.
const QByteArray deviceA = repeated("01", 16);
const QByteArray deviceB = repeated("02", 16);

// Written by hand: version, H, hdr, 0x40, sig, C, ct, P, push, N, wraps (kind, id, W, bytes).
const QByteArray vector = hex("01 0002 aabb 40") + repeated("5a", 64) + hex("00000003 c0c1c2 0001 d0 0002") + hex("01")
    + deviceA + hex("0002 e0e1") + hex("01") + deviceB + hex("0000");

// The same up to the wrap count, for building broken wrap lists.
const QByteArray beforeWraps = hex("01 0002 aabb 40") + repeated("5a", 64) + hex("00000003 c0c1c2 0001 d0");

Envelope sample()
{
    Envelope envelope;
    envelope.hdr = hex("aabb");
    envelope.sig = repeated("5a", 64);
    envelope.ct = hex("c0c1c2");
    envelope.push = hex("d0");
    // The wrap for deviceB has no bytes but is still an entry: it goes out as kind, id and length
    // 0000, and must not be confused with a device that has no wrap.
    envelope.wraps = {Wrap{DeviceID::fromBytes(deviceA), hex("e0e1")}, Wrap{DeviceID::fromBytes(deviceB), {}}};
    return envelope;
}

// With hdr, push and wraps left empty the encoding takes 76 bytes plus size, so a caller reaches
// an exact total by passing that total less 76.
Envelope withCiphertextSize(qsizetype size)
{
    Envelope envelope;
    envelope.sig = repeated("5a", 64);
    envelope.ct = QByteArray(size, 'c');
    return envelope;
}
} // namespace

TEST(EnvelopeTest, EncodesAndDecodesTheFixedVector)
{
    EXPECT_EQ(sample().encode(), vector);
    EXPECT_EQ(Envelope::decode(vector), sample());
    EXPECT_EQ(Envelope::decode(vector).encode(), vector);
}

TEST(EnvelopeTest, MinimalAndEmptyPushForms)
{
    Envelope minimal;
    minimal.hdr = hex("aabbcc");
    minimal.sig = repeated("5a", 64);
    const QByteArray bytes = minimal.encode();
    EXPECT_EQ(bytes, hex("01 0003 aabbcc 40") + repeated("5a", 64) + hex("00000000 0000 0000"));
    // The fixed cost is 1 version, 2 header length, 1 signature length, 64 signature, 4 ciphertext
    // length, 2 push length and 2 wrap count, 76 in all; the header adds 3.
    EXPECT_EQ(bytes.size(), 76 + 3);
    EXPECT_EQ(Envelope::decode(bytes), minimal);

    // An empty push is written as length 0000, exactly like no push, so the difference is lost on
    // the wire and decode gives nullopt for both.
    Envelope emptyPush = minimal;
    emptyPush.push = QByteArray();
    EXPECT_EQ(emptyPush.encode(), bytes);
    EXPECT_EQ(Envelope::decode(emptyPush.encode()).push, std::nullopt);
}

TEST(EnvelopeTest, SizeLimitIsInclusive)
{
    const QByteArray largest = withCiphertextSize(524288 - 76).encode();
    EXPECT_EQ(largest.size(), 524288);
    EXPECT_EQ(Envelope::decode(largest).ct.size(), 524288 - 76);
    expectProtoError([] { withCiphertextSize(524289 - 76).encode(); }, ProtoError::tooLarge(524289));
    // Too large is decided before the version byte is read.
    expectProtoError([] { Envelope::decode(hex("09") + QByteArray(524288, '\0')); }, ProtoError::tooLarge(524289));
}

TEST(EnvelopeTest, EncodeErrorsInCheckOrder)
{
    // The index fills the first two id bytes, high byte first, so ids stay distinct past 255: 256
    // becomes 01 00. With one byte it would repeat id 0, and decode refuses a repeated device.
    const auto manyWraps = [](int count) {
        QList<Wrap> wraps;
        for (int i = 0; i < count; ++i) {
            QByteArray id(16, '\0');
            id[0] = static_cast<char>(i >> 8);
            id[1] = static_cast<char>(i);
            wraps.append(Wrap{DeviceID::fromBytes(id), QByteArray(48, 'w')});
        }
        return wraps;
    };
    struct Case {
        const char* label;
        std::function<void(Envelope&)> change;
        ProtoError expected;
    };
    // The first row breaks both the signature and the header and expects the signature error. The
    // 65536-byte values are the smallest that a two-byte length cannot hold.
    const Case cases[] = {
        {"signature first",
         [](Envelope& e) {
             e.sig.chop(1);
             e.hdr = QByteArray(70000, 'h');
         },
         ProtoError::badSigLength(63)},
        {"header", [](Envelope& e) { e.hdr = QByteArray(65536, 'h'); }, ProtoError::malformed(QStringLiteral("hdr 超过 65535"))},
        {"push", [](Envelope& e) { e.push = QByteArray(65536, 'p'); }, ProtoError::malformed(QStringLiteral("push 超过 65535"))},
        {"wraps", [&](Envelope& e) { e.wraps = manyWraps(257); }, ProtoError::tooManyWraps(257)},
        {"one wrap", [](Envelope& e) { e.wraps[1].bytes = QByteArray(65536, 'w'); },
         ProtoError::malformed(QStringLiteral("wrap 超过 65535"))},
    };
    for (const Case& c : cases) {
        Envelope envelope = sample();
        c.change(envelope);
        expectProtoError([&] { envelope.encode(); }, c.expected, c.label);
    }
    // 256 is the last count allowed. Each entry takes 1 + 16 + 2 + 48 = 67 bytes, 17152 together,
    // far below the size limit, so only the count is tested.
    Envelope full = sample();
    full.wraps = manyWraps(256);
    EXPECT_EQ(Envelope::decode(full.encode()).wraps.size(), 256);
}

TEST(EnvelopeTest, DecodeErrors)
{
    // Several rows pin the moment of a check. Count 0x0101 is refused as 257 although no entry
    // follows, and a repeated id is reported even when the input ends right after it, before the
    // length that would otherwise give truncated. The 3f row does carry 63 signature bytes, so the
    // length itself is at fault.
    const test::DecodeErrorCase cases[] = {
        {"empty", QByteArray(), ProtoError::truncated()},
        {"version", hex("02") + vector.mid(1), ProtoError::unsupportedVersion(2)},
        {"header cut", hex("01 0005 aabb"), ProtoError::truncated()},
        {"signature length", hex("01 0002 aabb 3f") + repeated("5a", 63), ProtoError::badSigLength(63)},
        {"ciphertext longer than input", hex("01 0002 aabb 40") + repeated("5a", 64) + hex("00000009 c0c1c2"),
         ProtoError::truncated()},
        {"wrap count", beforeWraps + hex("0101"), ProtoError::tooManyWraps(257)},
        {"wrap kind 2", beforeWraps + hex("0001 02") + deviceA + hex("0000"),
         ProtoError::malformed(QStringLiteral("未知的 wrapKind 0x2"))},
        {"wrap kind ab", beforeWraps + hex("0001 ab") + deviceA + hex("0000"),
         ProtoError::malformed(QStringLiteral("未知的 wrapKind 0xab"))},
        {"duplicate device", beforeWraps + hex("0002 01") + deviceA + hex("0000 01") + deviceA + hex("0000"),
         ProtoError::duplicateDevice()},
        {"duplicate cut after id", beforeWraps + hex("0002 01") + deviceA + hex("0000 01") + deviceA,
         ProtoError::duplicateDevice()},
        {"wrap cut", beforeWraps + hex("0001 01") + deviceA + hex("0003 e0"), ProtoError::truncated()},
        {"missing wraps", beforeWraps + hex("0001"), ProtoError::truncated()},
        {"trailing byte", vector + hex("00"), ProtoError::trailingBytes(1)},
    };
    test::expectDecodeErrors(cases, [](const QByteArray& input) { Envelope::decode(input); });
}

TEST(EnvelopeTest, WrapLookupAndNarrowing)
{
    const Envelope envelope = sample();
    // The lookup has three outcomes: the bytes, an empty array for a wrap without bytes, and
    // nullopt for a device not listed.
    EXPECT_EQ(envelope.wrap(DeviceID::fromBytes(deviceA)), hex("e0e1"));
    EXPECT_EQ(envelope.wrap(DeviceID::fromBytes(deviceB)), QByteArray());
    EXPECT_EQ(envelope.wrap(DeviceID::fromBytes(repeated("03", 16))), std::nullopt);

    const auto narrowed = envelope.narrowed(DeviceID::fromBytes(deviceB));
    // ASSERT leaves the test on failure, so the lines below never read through an empty optional.
    ASSERT_TRUE(narrowed.has_value());
    EXPECT_EQ(narrowed->wraps, (QList<Wrap>{Wrap{DeviceID::fromBytes(deviceB), {}}}));
    EXPECT_EQ(narrowed->ct, envelope.ct);
    EXPECT_EQ(envelope.narrowed(DeviceID::fromBytes(repeated("03", 16))), std::nullopt);
}

/*
 * Pins the constants that the codecs share: raw values of the enums, flag bits, domain labels and
 * the errors they raise. Conversions from raw bytes are tried at the edges of each range, where an
 * unknown value must give nullopt and not an enum value without a name. Labels are checked for
 * length, ending, characters and uniqueness. The error tests cover equality and texts, since two
 * errors are equal only if kind and payload both match.
 */
#include "TessarinCore/Protocol/Proto.h"
#include "TessarinCore/Protocol/ProtoError.h"

#include <gtest/gtest.h>

#include <QSet>

using namespace tessarin;

TEST(ProtoTest, RawByteConversionHonoursEdges)
{
    EXPECT_EQ(Proto::fromRaw<Proto::Platform>(0), std::nullopt);
    EXPECT_EQ(Proto::fromRaw<Proto::Platform>(1), Proto::Platform::iOS);
    EXPECT_EQ(Proto::fromRaw<Proto::Platform>(2), Proto::Platform::macOS);
    EXPECT_EQ(Proto::fromRaw<Proto::Platform>(4), Proto::Platform::android);
    EXPECT_EQ(Proto::fromRaw<Proto::Platform>(5), std::nullopt);
    EXPECT_EQ(Proto::fromRaw<Proto::GroupOpType>(0), std::nullopt);
    EXPECT_EQ(Proto::fromRaw<Proto::GroupOpType>(8), Proto::GroupOpType::leave);
    EXPECT_EQ(Proto::fromRaw<Proto::GroupOpType>(9), std::nullopt);
    EXPECT_EQ(Proto::fromRaw<Proto::SyncDomain>(0), std::nullopt);
    EXPECT_EQ(Proto::fromRaw<Proto::SyncDomain>(5), Proto::SyncDomain::settings);
    EXPECT_EQ(Proto::fromRaw<Proto::SyncDomain>(6), std::nullopt);
    EXPECT_EQ(Proto::fromRaw<Proto::TLVType>(0), std::nullopt);
    EXPECT_EQ(Proto::fromRaw<Proto::TLVType>(5), Proto::TLVType::replyToMsgID);
    EXPECT_EQ(Proto::fromRaw<Proto::TLVType>(6), std::nullopt);
    // Message classes start at 0, unlike the other enums tried here, for which 0 is unknown.
    EXPECT_EQ(Proto::fromRaw<Proto::MessageClass>(0), Proto::MessageClass::persistent);
    EXPECT_EQ(Proto::fromRaw<Proto::MessageClass>(2), std::nullopt);
    // Suite is tried with all 256 bytes, and only 1 is known.
    for (int raw = 0; raw < 256; ++raw)
        EXPECT_EQ(Proto::fromRaw<Proto::Suite>(static_cast<std::uint8_t>(raw)).has_value(), raw == 1);
    EXPECT_EQ(Proto::rawValue(Proto::GroupOpType::setAvatar), 7);
}

TEST(ProtoTest, FlagsSetOperations)
{
    using Proto::Flags;
    // 0x01 and 0x08 combine to 0x09.
    const Flags built{Flags::pushPart, Flags::unassigned08};
    EXPECT_EQ(built.rawValue(), 0x09);
    EXPECT_TRUE(built.contains(Flags::pushPart));
    EXPECT_FALSE(built.contains(Flags::group));
    EXPECT_TRUE(Flags::pushPart.isSubset(built));
    EXPECT_TRUE(built.isDisjoint(Flags::group));
    // Both flags are in built, so the exclusive or takes pushPart out and leaves 0x08.
    EXPECT_EQ((built ^ Flags::pushPart), Flags::unassigned08);
    EXPECT_EQ((built & Flags::pushPart), Flags::pushPart);
    Flags edited = built;
    // Removing 0x08 from 0x09 leaves 0x01, and inserting group, 0x04, gives 0x05. The edits are
    // made on a copy, so built stays as it was.
    edited.remove(Flags::unassigned08);
    edited.insert(Flags::group);
    EXPECT_EQ(edited.rawValue(), 0x05);
    EXPECT_TRUE(Flags().isEmpty());
    // Only the upper four bits are reserved: 0x0f, which includes unassigned08, passes, and every
    // value from 0x10 up does not.
    for (int raw = 0; raw < 256; ++raw)
        EXPECT_EQ(Flags(static_cast<std::uint8_t>(raw)).hasReservedBits(), raw >= 16);
}

TEST(ProtoTest, DomainLabelsHaveFixedLengthsAndAreDistinct)
{
    struct Label {
        // A string_view carries its own length, so a zero byte at the end of a label counts. A
        // plain C string would lose it.
        std::string_view bytes;
        // The length includes the final zero where there is one: the 15 characters of
        // Tessarin-EnvSig and the zero make 16.
        size_t length;
        bool zeroTerminated;
    };
    namespace DS = Proto::DS;
    // The text of every label is pinned: every device of the service must use these bytes.
    const Label labels[] = {
        {DS::deviceCert, 20, true},    {DS::signedPrekey, 16, true},  {DS::envelope, 16, true},
        {DS::groupOp, 20, true},       {DS::revoke, 19, true},        {DS::post, 17, true},
        {DS::comment, 20, true},       {DS::attest, 19, true},        {DS::auth, 17, true},
        {DS::registration, 16, true},  {DS::body, 16, false},         {DS::wrap, 16, false},
        {DS::push, 16, false},         {DS::attachment, 15, false},   {DS::conversation, 16, false},
        {DS::roster, 18, false},       {DS::link, 16, false},         {DS::linkCode, 20, false},
        {DS::linkHello, 21, false},    {DS::sync, 16, false},         {DS::momentsPost, 24, false},
        {DS::momentsComment, 27, false}, {DS::momentsLike, 24, false}, {DS::localDatabase, 19, false},
    };
    QSet<QByteArray> seen;
    for (const Label& label : labels) {
        const QByteArray bytes = DS::bytes(label.bytes);
        EXPECT_EQ(static_cast<size_t>(bytes.size()), label.length) << bytes.constData();
        EXPECT_EQ(bytes.endsWith('\0'), label.zeroTerminated) << bytes.constData();
        // Together with the check of the ending, the count rules out a zero byte in the middle of
        // a label.
        EXPECT_EQ(bytes.count('\0'), label.zeroTerminated ? 1 : 0);
        // The final zero is cut off first because the range holds visible ASCII only, which leaves
        // out the space as well.
        for (char c : bytes.chopped(label.zeroTerminated ? 1 : 0))
            EXPECT_TRUE(c >= 0x21 && c <= 0x7E) << bytes.constData();
        seen.insert(bytes);
    }
    // A set drops duplicates, so a size equal to the number of rows proves that no two labels
    // match. A new row needs this number raised.
    EXPECT_EQ(seen.size(), 24);
    // The explicit size 16 is needed to keep the final zero; without it QByteArray would stop
    // there and hold 15 bytes.
    EXPECT_EQ(DS::bytes(DS::envelope), QByteArray("Tessarin-EnvSig\0", 16));
    EXPECT_EQ(DS::bytes(DS::momentsComment), QByteArray("Tessarin-Moments-CommentKey"));
}

TEST(ProtoErrorTest, EqualityComparesKindAndPayload)
{
    EXPECT_EQ(ProtoError::badKeyLength(16, 15), ProtoError::badKeyLength(16, 15));
    EXPECT_NE(ProtoError::badKeyLength(16, 15), ProtoError::badKeyLength(16, 17));
    EXPECT_NE(ProtoError::badKeyLength(32, 15), ProtoError::badKeyLength(16, 15));
    EXPECT_EQ(ProtoError::truncated(), ProtoError::truncated());
    EXPECT_NE(ProtoError::truncated(), ProtoError::badTLV());
    // The same number under another kind is a different error.
    EXPECT_NE(ProtoError::tooLarge(5), ProtoError::tooManyWraps(5));
    EXPECT_NE(ProtoError::malformed(QStringLiteral("a")), ProtoError::malformed(QStringLiteral("b")));
    EXPECT_EQ(ProtoError::extLenMismatch(10, 4).declared(), 10);
    // The pair 10 and 4 keeps its order: declared first, actual second. Swapping them would also
    // turn the description around.
    EXPECT_EQ(ProtoError::extLenMismatch(10, 4).actual(), 4);
    EXPECT_EQ(ProtoError::badKeyLength(16, 15).got(), 15);
    EXPECT_EQ(ProtoError::shortHeader(9).got(), 9);
}

TEST(ProtoErrorTest, DescriptionsNameTheCaseAndWhatMatchesIt)
{
    struct Case {
        ProtoError error;
        const char* text;
    };
    // A kind with numbers puts them in brackets, and a kind without any is just its name. A
    // malformed error shows only its own text, without the name of the kind.
    const Case cases[] = {
        {ProtoError::shortHeader(109), "shortHeader(got: 109)"},
        {ProtoError::unsupportedVersion(2), "unsupportedVersion(2)"},
        {ProtoError::extLenMismatch(10, 4), "extLenMismatch(declared: 10, actual: 4)"},
        {ProtoError::badKeyLength(32, 31), "badKeyLength(expected: 32, got: 31)"},
        {ProtoError::trailingBytes(1), "trailingBytes(1)"},
        {ProtoError::duplicateDevice(), "duplicateDevice"},
        {ProtoError::malformed(QStringLiteral("未知帧类型 0x85")), "未知帧类型 0x85"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.error.description(), QString::fromUtf8(c.text));
        // what() returns a C string in UTF-8, so it needs STREQ, which compares characters;
        // EXPECT_EQ would compare the two pointers.
        EXPECT_STREQ(c.error.what(), c.text);
    }
}

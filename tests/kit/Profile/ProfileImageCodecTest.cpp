/*
 * Checks which encoded pictures pass as a profile avatar or cover, and the JSON that announces a
 * profile change. Pictures are built in memory and go through two helpers that turn a thrown
 * Failure into its kind, so a refusal reads as a plain comparison. Cover scaling works from real
 * files in a temporary folder, and the payload is checked by a round trip and a set of malformed
 * inputs.
 */
#include "TessarinKit/Profile/ProfileBroadcastPayload.h"
#include "TessarinKit/Profile/ProfileImageCodec.h"
#include "tests/support/EncodedPicture.h"
#include "tests/support/TempFolder.h"

#include <QImage>
#include <QImageReader>
#include <QTransform>

#include <gtest/gtest.h>

namespace tessarin {
namespace {

using namespace ProfileImageCodec;
using ImageFailureKind = Failure::Kind;

QByteArray encoded(int width, int height, const char* format)
{
    return test::encodedPicture(width, height, format);
}

// Gives nullopt when decoding succeeds. An exception of another type is not caught here and fails
// the calling test.
std::optional<ImageFailureKind> avatarFailure(const QByteArray& data)
{
    try {
        decodeAvatar(data);
        return std::nullopt;
    } catch (const Failure& failure) {
        return failure.kind();
    }
}

std::optional<ImageFailureKind> coverFailure(const QByteArray& data)
{
    try {
        decodeCover(data);
        return std::nullopt;
    } catch (const Failure& failure) {
        return failure.kind();
    }
}

TEST(ProfileImageCodecTest, AvatarRules)
{
    EXPECT_EQ(avatarFailure(encoded(512, 512, "PNG")), std::nullopt);
    EXPECT_EQ(avatarFailure(encoded(511, 512, "PNG")), ImageFailureKind::wrongDimensions);
    EXPECT_EQ(avatarFailure(encoded(1024, 1024, "PNG")), ImageFailureKind::wrongDimensions);
    EXPECT_EQ(avatarFailure(encoded(512, 512, "JPEG")), ImageFailureKind::wrongFormat);
    // Empty data is refused with the same kind as data one byte over the limit.
    EXPECT_EQ(avatarFailure(QByteArray()), ImageFailureKind::tooLarge);
    EXPECT_EQ(avatarFailure(QByteArray(int(maxByteCount) + 1, 'x')), ImageFailureKind::tooLarge);
    EXPECT_EQ(avatarFailure(QByteArray(100, '\x5a')), ImageFailureKind::unreadable);
    // A format an installed plug-in reads but the sniffer does not know is not handed to it.
    EXPECT_EQ(avatarFailure(encoded(512, 512, "PPM")), ImageFailureKind::unreadable);
    EXPECT_EQ(Failure(ImageFailureKind::tooLarge).description(), QString::fromUtf8("图片太大，请换一张"));
}

TEST(ProfileImageCodecTest, CoverRulesAndScaling)
{
    EXPECT_EQ(coverFailure(encoded(2048, 1, "JPEG")), std::nullopt);
    EXPECT_EQ(coverFailure(encoded(2049, 1000, "JPEG")), ImageFailureKind::wrongDimensions);
    EXPECT_EQ(coverFailure(encoded(300, 300, "PNG")), ImageFailureKind::wrongFormat);

    test::TempFolder folder;
    const QString photo = folder.filePath(QStringLiteral("photo.jpg"));
    QImage(4000, 3000, QImage::Format_RGB32).save(photo, "JPEG");
    QImage made = QImage::fromData(coverData(photo), "JPEG");
    // The width shrinks from 4000 to 2048, a factor of 0.512, and 3000 × 0.512 = 1536 keeps the
    // proportions.
    EXPECT_EQ(made.size(), QSize(2048, 1536));
    const QString small = folder.filePath(QStringLiteral("small.png"));
    QImage(1000, 800, QImage::Format_ARGB32).save(small, "PNG");
    made = QImage::fromData(coverData(small), "JPEG");
    // A picture within the limit is not enlarged but is still re-encoded: the PNG with alpha comes
    // back as JPEG, which has none.
    EXPECT_EQ(made.size(), QSize(1000, 800));
    EXPECT_FALSE(made.hasAlphaChannel());

    const QString text = folder.filePath(QStringLiteral("notes.txt"));
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a picture");
    // Closing flushes the text, since coverData opens the path on its own.
    file.close();
    EXPECT_THROW(coverData(text), Failure);
}

TEST(ProfileImageCodecTest, BroadcastPayloadNeedsVersionAndTimeAndKeepsOnlyWhatIsSet)
{
    ProfileBroadcastPayload payload;
    payload.changedAt = 5;
    payload.avatarCleared = true;
    const QByteArray json = payload.toJson();
    EXPECT_FALSE(json.contains("cover"));
    EXPECT_FALSE(json.contains("null"));
    EXPECT_EQ(ProfileBroadcastPayload::fromJson(json), payload);
    // An unknown key is ignored, and a version other than the current default is kept as read.
    EXPECT_EQ(ProfileBroadcastPayload::fromJson(R"({"v":7,"changedAt":1,"x":2})").v, 7);
    // In turn: no version, a time given as a string, an avatar that is a number, and a top level
    // that is not an object.
    for (const char* bad : {R"({"changedAt":1})", R"({"v":1,"changedAt":"1"})", R"({"v":1,"changedAt":1,"avatar":3})", "[]"})
        EXPECT_THROW(ProfileBroadcastPayload::fromJson(bad), ProfileBroadcastError) << bad;
}

} // namespace
} // namespace tessarin

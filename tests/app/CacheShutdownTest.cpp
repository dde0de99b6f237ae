#include "Tessarin/Account/ProfileAvatarStore.h"
#include "Tessarin/Media/LocalImageThumbnailLoader.h"

#include "tests/support/RunTask.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <QImage>

#include <memory>

using namespace tessarin;

namespace {

// The application-wide picture caches end with the application. One that ends with a decode in
// flight waits for it, and the late result reaches its caller as nothing, without touching the
// ended cache.
TEST(CacheShutdownTest, ADecodeInFlightWhenTheCacheEndsIsDroppedUntouched)
{
    test::TempFolder folder;
    QImage picture(512, 512, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    const UserID user = UserID::random();
    ASSERT_TRUE(picture.save(folder.filePath(user.hex() + QStringLiteral("-avatar.png"))));
    const QString photo = folder.filePath(QStringLiteral("photo.png"));
    ASSERT_TRUE(picture.save(photo));

    auto avatars = std::make_unique<ProfileAvatarStore>();
    avatars->setDirectory(folder.path());
    QCoro::Task<std::optional<QImage>> avatar = avatars->image(user);
    auto thumbnails = std::make_unique<LocalImageThumbnailLoader>();
    QCoro::Task<LocalImageThumbnail> thumbnail =
        thumbnails->thumbnail({QUrl::fromLocalFile(photo), QStringLiteral("1"), 64});
    avatars.reset();
    thumbnails.reset();

    EXPECT_FALSE(test::runTask(std::move(avatar)).has_value());
    EXPECT_THROW(test::runTask(std::move(thumbnail)), LocalImageThumbnailLoader::LoadError);
}

} // namespace

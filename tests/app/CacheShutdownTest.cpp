#include "Tessarin/Design/ProfileAvatarStore.h"
#include "Tessarin/Media/LocalImageThumbnailLoader.h"

#include "tests/support/RunTask.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <QImage>

#include <memory>

using namespace tessarin;

namespace {

// Starts a decode on a fresh cache and ends the cache while the decode is in flight. A decode
// that was done before its caller began to wait (a busy machine can let that happen) left
// nothing in flight: that try is dropped and the next one made.
template <typename Cache, typename Start>
auto endWhileDecoding(Start start)
{
    constexpr int tries = 20;
    for (int attempt = 1;; ++attempt) {
        auto cache = std::make_unique<Cache>();
        auto task = start(*cache);
        if (!task.isReady() || attempt == tries)
            return task; // the cache ends here, with the decode in flight
    }
}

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

    auto avatar = endWhileDecoding<ProfileAvatarStore>([&](ProfileAvatarStore& avatars) {
        avatars.setDirectory(folder.path());
        return avatars.image(user);
    });
    auto thumbnail = endWhileDecoding<LocalImageThumbnailLoader>([&](LocalImageThumbnailLoader& thumbnails) {
        return thumbnails.thumbnail({QUrl::fromLocalFile(photo), QStringLiteral("1"), 64});
    });

    EXPECT_FALSE(test::runTask(std::move(avatar)).has_value());
    EXPECT_THROW(test::runTask(std::move(thumbnail)), LocalImageThumbnailLoader::LoadError);
}

} // namespace

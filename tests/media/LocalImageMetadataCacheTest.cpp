#include "Tessarin/Media/LocalImageMetadataCache.h"

#include <gtest/gtest.h>

namespace tessarin::test {
namespace {

LocalImageThumbnailLoader::Request pictureNumber(int n)
{
    return {QUrl::fromLocalFile(QStringLiteral("/pictures/%1.jpg").arg(n)), QStringLiteral("v1"), 0};
}

// A full cache lets the least recently used size go: a size read or stored again counts as used.
TEST(LocalImageMetadataCacheTest, AFullCacheDropsTheLeastRecentlyUsedSize)
{
    LocalImageMetadataCache cache;
    const int limit = LocalImageMetadataCache::countLimit;
    for (int n = 0; n < limit; ++n)
        cache.store(pictureNumber(n), QSizeF(100 + n, 50));
    ASSERT_EQ(cache.count(), limit);
    // Used again: 0 read, 1 stored anew with another size.
    EXPECT_EQ(cache.cachedSize(pictureNumber(0)), QSizeF(100, 50));
    cache.store(pictureNumber(1), QSizeF(7, 7));
    EXPECT_EQ(cache.count(), limit);

    cache.store(pictureNumber(limit), QSizeF(1, 1));
    cache.store(pictureNumber(limit + 1), QSizeF(2, 2));
    EXPECT_EQ(cache.count(), limit);
    EXPECT_EQ(cache.cachedSize(pictureNumber(0)), QSizeF(100, 50));
    EXPECT_EQ(cache.cachedSize(pictureNumber(1)), QSizeF(7, 7));
    EXPECT_EQ(cache.cachedSize(pictureNumber(2)), std::nullopt);
    EXPECT_EQ(cache.cachedSize(pictureNumber(3)), std::nullopt);
    EXPECT_EQ(cache.cachedSize(pictureNumber(4)), QSizeF(104, 50));
    EXPECT_EQ(cache.cachedSize(pictureNumber(limit)), QSizeF(1, 1));
    EXPECT_EQ(cache.cachedSize(pictureNumber(limit + 1)), QSizeF(2, 2));

    // Another version of a file is another entry.
    LocalImageThumbnailLoader::Request edited = pictureNumber(4);
    edited.version = QStringLiteral("v2");
    EXPECT_EQ(cache.cachedSize(edited), std::nullopt);
}

} // namespace
} // namespace tessarin::test

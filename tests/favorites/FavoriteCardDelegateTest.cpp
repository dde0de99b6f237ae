#include "Tessarin/Favorites/FavoriteCardDelegate.h"
#include "Tessarin/Favorites/FavoriteResultsModel.h"

#include <gtest/gtest.h>

#include <QStyleOptionViewItem>

namespace tessarin {
namespace {

// A card keeps its lines between paints, yet its height follows a favorite whose title or text
// changed at the same width, and a new row width; once laid out, the list is given that height.
TEST(FavoriteCardDelegateTest, ACardsHeightFollowsItsFavoritesTextAndTheRowWidth)
{
    FavoriteCardDelegate delegate({});
    delegate.setRowWidth(400);
    FavoriteResultsModel rows;
    FavoriteRecord favorite;
    favorite.favID = SyncItemID::random();
    favorite.kind = FavoriteKind::text;
    favorite.title = QStringLiteral("清单");
    const auto heightOf = [&](const FavoriteRecord& shown) {
        rows.setFavorites({shown});
        const int height = delegate.measuredRowHeight(shown);
        EXPECT_EQ(delegate.sizeHint(QStyleOptionViewItem(), rows.index(0)).height(), height);
        return height;
    };
    const int bare = heightOf(favorite);
    favorite.body = QStringLiteral("牛奶");
    const int oneLine = heightOf(favorite);
    EXPECT_GT(oneLine, bare);
    favorite.body = QString(400, u'词');
    const int threeLines = heightOf(favorite);
    EXPECT_GT(threeLines, oneLine);
    favorite.title = QString(400, u'题');
    EXPECT_GT(heightOf(favorite), threeLines);
    favorite.title = QStringLiteral("清单");
    EXPECT_EQ(heightOf(favorite), threeLines);

    // Narrow enough for the short text to take a second line.
    favorite.body = QStringLiteral("牛奶面包鸡蛋");
    const int wide = heightOf(favorite);
    delegate.setRowWidth(FavoriteCardDelegate::thumbnailSide + 2 * FavoriteCardDelegate::rowMargin + 12 + 40);
    EXPECT_GT(heightOf(favorite), wide);
}

} // namespace
} // namespace tessarin

/*
 * Holds a copy of the favorites and serves each row's title for display and for screen readers,
 * replacing the whole list in one model reset.
 */
#include "Tessarin/Favorites/FavoriteResultsModel.h"

#include "Tessarin/Favorites/FavoriteKindEntry.h"

#include <QCoreApplication>

namespace tessarin {

void FavoriteResultsModel::setFavorites(std::vector<FavoriteRecord> favorites)
{
    // A reset makes attached views drop their selection and current item, so an equal list is
    // ignored.
    if (favorites == m_favorites)
        return;
    beginResetModel();
    m_favorites = std::move(favorites);
    endResetModel();
}

int FavoriteResultsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_favorites.size());
}

QVariant FavoriteResultsModel::data(const QModelIndex& index, int role) const
{
    // favorite() does not check its row, so the range is tested here first.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const FavoriteRecord& record = favorite(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return favoriteDisplayTitle(record);
    case Qt::AccessibleTextRole:
        // Appended, not filled in: a title holding "%1" stays as it is.
        return QCoreApplication::translate("tessarin::FavoritesView", "打开收藏：") + favoriteDisplayTitle(record);
    default:
        return {};
    }
}

} // namespace tessarin

#pragma once

#include "TessarinStorage/Social/FavoriteRecord.h"

#include <QAbstractListModel>

#include <vector>

namespace tessarin {

// The favorites the results column lists, one row each, in the given order.
class FavoriteResultsModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    void setFavorites(std::vector<FavoriteRecord> favorites);
    const std::vector<FavoriteRecord>& favorites() const { return m_favorites; }
    const FavoriteRecord& favorite(int row) const { return m_favorites[size_t(row)]; }

    int rowCount(const QModelIndex& parent = {}) const override;
    // Display: the display title; accessible text: "打开收藏：" and the display title.
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::vector<FavoriteRecord> m_favorites;
};

} // namespace tessarin

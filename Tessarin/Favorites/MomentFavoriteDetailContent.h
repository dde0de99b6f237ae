#pragma once

#include "TessarinStorage/Social/FavoriteRecord.h"
#include "TessarinStorage/Social/MomentFavoriteSnapshot.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <optional>

class QLabel;
class QVBoxLayout;

namespace tessarin {

class AppModel;
class FavoriteLocalMediaThumbnail;

// The saved copy of a favorited moment inside the favorite's detail: author, text, link and
// media tiles. It reads the copy itself, off the main thread; a medium opens the way an
// attachment file opens.
class MomentFavoriteDetailContent : public QWidget {
    Q_OBJECT
public:
    static constexpr int tileSide = 96;

    MomentFavoriteDetailContent(AppModel* model, FavoriteRecord favorite, QWidget* parent = nullptr);

    bool isLoaded() const { return m_loaded; }
    const std::optional<MomentFavoriteSnapshot>& snapshot() const { return m_snapshot; }
    // The media tiles, in the copy's order.
    QList<QWidget*> mediaTiles() const { return m_tiles; }
    QLabel* unavailableLabel() const { return m_unavailable; }

private:
    QCoro::Task<void> load();
    void show(const MomentFavoriteSnapshot& snapshot);

    QPointer<AppModel> m_model;
    FavoriteRecord m_favorite;
    bool m_loaded = false;
    std::optional<MomentFavoriteSnapshot> m_snapshot;
    FavoriteLocalMediaThumbnail* m_pictures;
    QVBoxLayout* m_column;
    QList<QWidget*> m_tiles;
    QLabel* m_unavailable = nullptr;
};

} // namespace tessarin

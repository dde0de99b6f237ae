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
class LocalImageThumbnailLoader;
class MomentFavoriteMediaSheet;

// The saved copy of a favorited moment inside the favorite's detail: author and time, text,
// link and media tiles, read off the main thread. While it reads, a progress line; when there is
// no copy or it cannot be read, the reason and the favorite's own text. A medium opens in the
// media viewer over the archived files.
class MomentFavoriteDetailContent : public QWidget {
    Q_OBJECT
public:
    static constexpr int tileSide = 96;

    // `thumbnails` decodes the moment's pictures.
    MomentFavoriteDetailContent(AppModel* model, FavoriteRecord favorite, LocalImageThumbnailLoader* thumbnails,
                                QWidget* parent = nullptr);

    bool isLoaded() const { return m_loaded; }
    const std::optional<MomentFavoriteSnapshot>& snapshot() const { return m_snapshot; }
    const std::optional<QString>& error() const { return m_error; }
    // The media tiles, in the copy's order.
    QList<QWidget*> mediaTiles() const { return m_tiles; }
    QWidget* loadingRow() const { return m_loading; }
    QLabel* errorLabel() const { return m_errorLabel; }
    QLabel* bodyLabel() const { return m_body; }
    QLabel* timeLabel() const { return m_time; }
    QLabel* linkCard() const { return m_link; }
    // Opens the media viewer on every saved medium whose file is there, at `relativePath`.
    void openMedia(const QString& relativePath);
    MomentFavoriteMediaSheet* mediaSheet() const;

private:
    QCoro::Task<void> load();
    void showError(const QString& text);
    void show(const MomentFavoriteSnapshot& snapshot);
    std::optional<QUrl> resolve(const QString& relativePath) const;

    QPointer<AppModel> m_model;
    FavoriteRecord m_favorite;
    bool m_loaded = false;
    std::optional<MomentFavoriteSnapshot> m_snapshot;
    std::optional<QString> m_error;
    FavoriteLocalMediaThumbnail* m_pictures;
    QVBoxLayout* m_column;
    QWidget* m_loading;
    QList<QWidget*> m_tiles;
    QLabel* m_errorLabel = nullptr;
    QLabel* m_body = nullptr;
    QLabel* m_time = nullptr;
    QLabel* m_link = nullptr;
    QPointer<MomentFavoriteMediaSheet> m_sheet;
};

} // namespace tessarin

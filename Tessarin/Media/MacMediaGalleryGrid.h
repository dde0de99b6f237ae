#pragma once

#include "Tessarin/Model/MediaGallery.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QImage>
#include <QListView>
#include <QPointer>
#include <QUrl>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace tessarin {

class AppModel;

// All items of a gallery as 120-point square tiles, as many columns as fit: the current item
// ringed in the accent colour, a small picture loaded for every tile in view (the stored
// thumbnail, else the file: a video's first frame, an image's preview decode), videos badged.
// A click reports the tile's position. Main thread.
class MacMediaGalleryGrid : public QListView {
    Q_OBJECT
public:
    static constexpr int tileSize = 120;
    static constexpr int spacing = 16;
    static constexpr int padding = 24;
    // A loaded picture is kept at most this large on its shorter side: the tile at twice its size.
    static constexpr int thumbnailShortSide = 2 * tileSize;

    MacMediaGalleryGrid(AppModel* model, std::function<void(int)> onSelect, QWidget* parent = nullptr);
    ~MacMediaGalleryGrid() override;

    // `loadedURLs` are files already fetched, by item id; a tile whose file changes loads again.
    void setInputs(const QList<MediaGalleryItem>& items, const QString& selectedID,
                   const QHash<QString, QUrl>& loadedURLs);
    void setAppModel(AppModel* model);

    const QList<MediaGalleryItem>& items() const { return m_items; }
    QString selectedID() const { return m_selectedID; }
    // The tile's picture once loaded.
    std::optional<QImage> thumbnail(int index) const;
    // The file a tile reads when it has no stored thumbnail: the fetched one, else the item's own.
    std::optional<QUrl> localURL(int index) const;
    int loadsInFlight() const { return m_inFlight; }
    // "k / n", or the item's file name when it has one.
    QString accessibleLabel(int index) const;
    // The tile's square in the viewport.
    QRect tileRect(int index) const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    class Delegate;
    class Tiles;
    struct Tile {
        std::optional<QUrl> localURL;
        std::optional<QImage> thumbnail;
        bool started = false;
        quint64 generation = 0;
        std::shared_ptr<std::atomic_bool> cancelled;
    };

    void layOutColumns();
    void scheduleVisibleLoads();
    void loadVisible();
    void cancel(Tile& tile);
    QCoro::Task<void> load(QString id, MediaGalleryItem item, std::optional<QUrl> source, quint64 generation,
                           std::shared_ptr<std::atomic_bool> cancelled);

    QPointer<AppModel> m_model;
    std::function<void(int)> m_onSelect;
    QList<MediaGalleryItem> m_items;
    QString m_selectedID;
    QHash<QString, Tile> m_tiles;
    Tiles* m_rows;
    quint64 m_generation = 0;
    int m_inFlight = 0;
    bool m_loadScheduled = false;
};

} // namespace tessarin

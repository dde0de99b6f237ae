/*
 * Shows a gallery's items as a grid of square tiles and loads a small picture for the tiles in
 * view. setInputs replaces the item list and keeps one Tile of loading state per item id; the
 * model and the delegate hold no data and read the grid's own lists. Resizing, showing, scrolling
 * and new inputs schedule one pass over the items, which starts a load for a tile that came into
 * view and cancels a running one that left it. A load is a coroutine that may end after its tile
 * was cancelled, replaced or removed, so it stores a result only when the tile's generation still
 * matches.
 */
#include "Tessarin/Media/MacMediaGalleryGrid.h"

#include "Tessarin/Attachments/FileMessageCard.h"
#include "Tessarin/Design/AppIconView.h"
#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/PlainText.h"
#include "Tessarin/Design/ShownMessageBody.h"
#include "Tessarin/Media/MediaGalleryFiles.h"
#include "Tessarin/Media/MediaGalleryVideoThumbnail.h"
#include "Tessarin/Media/MediaGalleryWindow.h"
#include "Tessarin/Media/MediaViewerImageLoader.h"
#include "Tessarin/Model/AppModel.h"
#include "TessarinKit/Session/OffMainThread.h"

#include <QAbstractListModel>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QScrollBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTimer>

#include <algorithm>

namespace tessarin {

namespace {

// The cell is 120 + 16 = 136 points, so neighbouring tiles stay 16 points apart without any
// spacing set on the list itself.
constexpr int cellSize = MacMediaGalleryGrid::tileSize + MacMediaGalleryGrid::spacing;
// A tile sits in the middle of its cell, so the cell's edge is half the spacing outside it.
constexpr int cellInset = MacMediaGalleryGrid::spacing / 2;

QRectF centredSquare(const QRectF& around, double side)
{
    return QRectF(around.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
}

// The preview decode is up to 3072 pixels on a side and a tile keeps its picture while its item
// is in the gallery: a conversation of a thousand photos held gigabytes. A tile filled at twice
// its size needs no more than this on the picture's shorter side.
QImage tilePicture(const QImage& decoded)
{
    // Measured on the shorter side because the tile is filled, not fitted: that side has to cover
    // the square and the longer one is cropped.
    const int shortSide = std::min(decoded.width(), decoded.height());
    if (shortSide <= MacMediaGalleryGrid::thumbnailShortSide)
        return decoded;
    // Expanding makes the shorter side exactly 240 and keeps the proportions: 3072 by 2048 becomes
    // 360 by 240.
    return decoded.scaled(QSize(MacMediaGalleryGrid::thumbnailShortSide, MacMediaGalleryGrid::thumbnailShortSide),
                          Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
}

} // namespace

// A flat list model over the grid's m_items. It keeps no copy, so its row numbers are positions in
// the gallery and data checks them against the current list.
class MacMediaGalleryGrid::Tiles : public QAbstractListModel {
public:
    explicit Tiles(MacMediaGalleryGrid* grid) : QAbstractListModel(grid), m_grid(grid) {}

    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : int(m_grid->m_items.size()); }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || index.row() >= m_grid->m_items.size())
            return {};
        // Only the label roles are answered here; the delegate paints from the grid directly and
        // asks the model for nothing.
        if (role == Qt::AccessibleTextRole)
            return m_grid->accessibleLabel(index.row());
        if (role == Qt::ToolTipRole)
            return plainToolTipData(m_grid->accessibleLabel(index.row()));
        return {};
    }
    void reset()
    {
        beginResetModel();
        endResetModel();
    }
    void changed(int row) { Q_EMIT dataChanged(index(row), index(row)); }

private:
    MacMediaGalleryGrid* m_grid;
};

// Paints one tile from the grid's state for that row: plate, picture or placeholder icon, video
// badge, then the selection ring. It never starts a load.
class MacMediaGalleryGrid::Delegate : public QStyledItemDelegate {
public:
    explicit Delegate(MacMediaGalleryGrid* grid) : QStyledItemDelegate(grid), m_grid(grid) {}

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {cellSize, cellSize}; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const int row = index.row();
        if (row < 0 || row >= m_grid->m_items.size())
            return;
        const MediaGalleryItem& item = m_grid->m_items[row];
        const bool video = item.kind == MediaGalleryItem::Kind::video;
        // The option's rectangle is the cell of 136 points, so the centred tile leaves 8 points
        // free on each side.
        const QRectF tile = centredSquare(QRectF(option.rect), tileSize);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath rounded;
        rounded.addRoundedRect(tile, 7, 7);
        QColor plate = DesignTokens::secondaryLabel().in(m_grid);
        plate.setAlphaF(0.12f);
        painter->fillPath(rounded, plate);
        // Everything up to setClipping(false) is cut to the rounded tile, which crops the part of
        // a picture that overhangs the square.
        painter->setClipPath(rounded);
        if (const std::optional<QImage> picture = m_grid->thumbnail(row)) {
            // Fills the square, cropped by the clip, with its own proportions.
            const QSizeF size = QSizeF(picture->size()).scaled(tile.size(), Qt::KeepAspectRatioByExpanding);
            // A 240 by 360 picture is scaled to 120 by 180 and centred, so the clip removes 30
            // points at the top and at the bottom.
            painter->drawImage(QRectF(tile.center() - QPointF(size.width() / 2, size.height() / 2), size), *picture);
        } else {
            // No picture yet, or none could be made: the icon tells a video from an image.
            AppIconView::paint(*painter, centredSquare(tile, 24), video ? AppIcon::play : AppIcon::grid,
                               AppIconVariant::outline, DesignTokens::secondaryLabel().in(m_grid));
        }
        if (video) {
            // The gradient keeps its dark colour up to three quarters of the radius, about 11.6
            // points, and fades out at 15.5. The badge is 25 points wide, so a soft rim shows
            // around it.
            QRadialGradient shadow(tile.center(), 15.5);
            shadow.setColorAt(0.75, QColor(0, 0, 0, 84));
            shadow.setColorAt(1, QColor(0, 0, 0, 0));
            painter->setPen(Qt::NoPen);
            painter->setBrush(shadow);
            painter->drawEllipse(tile.center(), 15.5, 15.5);
            AppIconView::paint(*painter, centredSquare(tile, 25), AppIcon::playCircle, AppIconVariant::filled, Qt::white);
        }
        // The ring is drawn without the clip, whose edge would otherwise cut into its outer
        // border.
        painter->setClipping(false);
        if (item.id == m_grid->m_selectedID) {
            QPen ring(DesignTokens::accent().in(m_grid), 3);
            painter->setPen(ring);
            painter->setBrush(Qt::NoBrush);
            // Half the 3-point pen lies outside the path, so an inset of 1.5 puts the ring's outer
            // edge on the tile's edge, and the radius shrinks likewise from 7 to 5.5.
            painter->drawRoundedRect(tile.adjusted(1.5, 1.5, -1.5, -1.5), 5.5, 5.5);
        }
        painter->restore();
    }

private:
    MacMediaGalleryGrid* m_grid;
};

// The model and the delegate are children of the grid, so their back pointers to it hold for as
// long as they exist.
MacMediaGalleryGrid::MacMediaGalleryGrid(AppModel* model, std::function<void(int)> onSelect, QWidget* parent)
    : QListView(parent), m_model(model), m_onSelect(std::move(onSelect)), m_rows(new Tiles(this))
{
    setViewMode(QListView::IconMode);
    setMovement(QListView::Static);
    setResizeMode(QListView::Adjust);
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    setUniformItemSizes(true);
    // The fixed grid size gives the list its cell pitch; layOutColumns counts columns with the
    // same cellSize, so the two have to change together.
    setGridSize({cellSize, cellSize});
    setSpacing(0);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(false);
    setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    viewport()->setAutoFillBackground(false);
    setModel(m_rows);
    setItemDelegate(new Delegate(this));
    // The row is reported as the item's position. The ring doesn't move here: it follows the
    // selectedID of the next setInputs.
    connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        if (index.isValid() && m_onSelect)
            m_onSelect(index.row());
    });
}

// Raises the flag of each running load so that its decode can stop early. The coroutines find
// their QPointer null when they resume and touch nothing more.
MacMediaGalleryGrid::~MacMediaGalleryGrid()
{
    for (Tile& tile : m_tiles)
        cancel(tile);
}

void MacMediaGalleryGrid::setInputs(const QList<MediaGalleryItem>& items, const QString& selectedID,
                                    const QHash<QString, QUrl>& loadedURLs)
{
    // Compared before m_items is overwritten; the answer decides below between a model reset and a
    // plain repaint.
    const bool sameItems = items == m_items;
    QHash<QString, Tile> tiles;
    for (const MediaGalleryItem& item : items) {
        // A fetched file takes precedence over the item's own URL.
        const std::optional<QUrl> localURL =
            loadedURLs.contains(item.id) ? std::optional<QUrl>(loadedURLs.value(item.id)) : item.url;
        // Taking the tile out of the old map carries its picture or running load over to the new
        // one, and leaves in m_tiles just the items that are gone.
        Tile tile = m_tiles.take(item.id);
        if (tile.localURL != localURL) {
            // Another file: the picture is made again from it.
            cancel(tile);
            tile.thumbnail.reset();
            tile.localURL = localURL;
        }
        tiles.insert(item.id, tile);
    }
    // These items are no longer in the gallery, so their loads are stopped before the map is
    // replaced.
    for (Tile& gone : m_tiles)
        cancel(gone);
    m_tiles = std::move(tiles);
    m_items = items;
    m_selectedID = selectedID;
    if (!sameItems)
        m_rows->reset();
    else
        viewport()->update();
    // The current item is the selected one for assistive technology.
    selectionModel()->clearSelection();
    // This selection is not what draws the ring; the delegate compares ids with m_selectedID. An
    // id that is not in the list leaves nothing selected.
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        if (m_items[i].id == selectedID) {
            selectionModel()->select(m_rows->index(int(i)), QItemSelectionModel::ClearAndSelect);
            break;
        }
    }
    scheduleVisibleLoads();
}

void MacMediaGalleryGrid::setAppModel(AppModel* model)
{
    // Loads begun from now on ask the new model; pictures already held stay.
    m_model = model;
}

std::optional<QImage> MacMediaGalleryGrid::thumbnail(int index) const
{
    if (index < 0 || index >= m_items.size())
        return std::nullopt;
    // value() gives an empty Tile for an unknown id and, unlike operator[], adds nothing to the
    // map.
    return m_tiles.value(m_items[index].id).thumbnail;
}

std::optional<QUrl> MacMediaGalleryGrid::localURL(int index) const
{
    if (index < 0 || index >= m_items.size())
        return std::nullopt;
    return m_tiles.value(m_items[index].id).localURL;
}

QString MacMediaGalleryGrid::accessibleLabel(int index) const
{
    if (index < 0 || index >= m_items.size())
        return {};
    if (const std::optional<QString>& name = m_items[index].fileName)
        return shownName(*name);
    return MediaGalleryWindow::windowTitle(m_items.size(), index);
}

QRect MacMediaGalleryGrid::tileRect(int index) const
{
    // The cell less 8 points on each side, which is the same 120-point square the delegate paints.
    // A row outside the list gives an empty rectangle.
    const QRect cell = visualRect(m_rows->index(index));
    return cell.isValid() ? cell.adjusted(cellInset, cellInset, -cellInset, -cellInset) : QRect();
}

void MacMediaGalleryGrid::resizeEvent(QResizeEvent* event)
{
    QListView::resizeEvent(event);
    layOutColumns();
    scheduleVisibleLoads();
}

void MacMediaGalleryGrid::showEvent(QShowEvent* event)
{
    QListView::showEvent(event);
    layOutColumns();
    scheduleVisibleLoads();
}

void MacMediaGalleryGrid::hideEvent(QHideEvent* event)
{
    QListView::hideEvent(event);
    // Hidden behind the opened item, the tiles' decodes would wait in front of its own on the
    // one decoder; they load again when the grid shows.
    for (Tile& tile : m_tiles) {
        // A tile holds a flag only while its load runs, so finished tiles keep their state and
        // picture.
        if (tile.cancelled)
            cancel(tile);
    }
}

void MacMediaGalleryGrid::scrollContentsBy(int dx, int dy)
{
    QListView::scrollContentsBy(dx, dy);
    scheduleVisibleLoads();
}

void MacMediaGalleryGrid::layOutColumns()
{
    // As many 120-point columns as fit inside the 24-point padding, the block centred. The list
    // keeps room for a vertical scroll bar when it wraps, so that room is left on the right.
    const QMargins margins = viewportMargins();
    // The width is taken as if no margins were set, so the result doesn't depend on what the
    // previous call chose.
    const int total = viewport()->width() + margins.left() + margins.right();
    const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, verticalScrollBar());
    // With 800 points and a scroll bar of 15, (800 - 32 - 15) / 136 gives 5 columns of 680 points
    // in all, a left margin of 60 and a right one of 45. A narrow grid still gets one column.
    const int columns = std::max(1, (total - 2 * (padding - cellInset) - scrollBar) / cellSize);
    const int left = std::max(0, (total - columns * cellSize) / 2);
    const int right = std::max(0, total - left - columns * cellSize - scrollBar);
    const QMargins wanted(left, padding - cellInset, right, padding - cellInset);
    // Setting the margins resizes the viewport and so comes back here through resizeEvent; the
    // comparison ends that round.
    if (wanted != margins)
        setViewportMargins(wanted);
}

void MacMediaGalleryGrid::scheduleVisibleLoads()
{
    if (m_loadScheduled)
        return;
    m_loadScheduled = true;
    // Run from the event loop, so a burst of scroll and resize events costs one pass and tile
    // positions are read after the layout has changed. The timer is dropped if the grid is
    // destroyed first.
    QTimer::singleShot(0, this, [this] {
        m_loadScheduled = false;
        loadVisible();
    });
}

void MacMediaGalleryGrid::loadVisible()
{
    // A pass scheduled before the grid was hidden must not restart what hideEvent cancelled;
    // showEvent schedules another.
    if (!isVisible())
        return;
    const QRect shown = viewport()->rect();
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        const MediaGalleryItem& item = m_items[i];
        Tile& tile = m_tiles[item.id];
        const bool inView = visualRect(m_rows->index(int(i))).intersects(shown);
        // A load that ended without a picture leaves started set, so the tile is not tried again
        // on each scroll; a changed file clears it through cancel.
        if (inView && !tile.started && !tile.thumbnail) {
            tile.started = true;
            // The new number ties the tile to this load, and results carrying an older one are
            // ignored.
            tile.generation = ++m_generation;
            tile.cancelled = std::make_shared<std::atomic_bool>(false);
            load(item.id, item, tile.localURL, tile.generation, tile.cancelled);
        } else if (!inView && tile.cancelled) {
            // Out of view: its work stops; it loads again when it comes back.
            cancel(tile);
        }
    }
}

// Stops the tile's load and makes it loadable again. The flag asks the work to end early; the new
// generation turns away a result that arrives all the same. A picture already held is not removed.
void MacMediaGalleryGrid::cancel(Tile& tile)
{
    if (tile.cancelled)
        tile.cancelled->store(true);
    tile.cancelled.reset();
    tile.started = false;
    tile.generation = ++m_generation;
}

// Finds and decodes one tile's picture. The arguments are taken by value because the coroutine
// outlives the call, and references into m_items or m_tiles could dangle after the first wait.
QCoro::Task<void> MacMediaGalleryGrid::load(QString id, MediaGalleryItem item, std::optional<QUrl> source,
                                            quint64 generation, std::shared_ptr<std::atomic_bool> cancelled)
{
    QPointer<MacMediaGalleryGrid> self(this);
    ++m_inFlight;
    // Asked after a wait, before the costly decode. The grid's existence is checked first, since
    // the lookup reads its map.
    const auto stillWanted = [&] {
        if (!self || cancelled->load())
            return false;
        const auto tile = self->m_tiles.constFind(id);
        return tile != self->m_tiles.constEnd() && tile->generation == generation;
    };
    QCoro::Task<std::optional<QUrl>> finding = MediaGalleryFiles::localThumbnailURL(m_model, item);
    const std::optional<QUrl> stored = co_await std::move(finding);
    std::optional<QImage> picture;
    if (stillWanted() && (stored || source)) {
        // The stored thumbnail wins over the whole file.
        const QUrl file = stored ? *stored : *source;
        // A stored thumbnail is read as an image even for a video; a frame is extracted only when
        // there is just the video file.
        if (item.kind == MediaGalleryItem::Kind::video && !stored) {
            QCoro::Task<std::optional<QImage>> making = MediaGalleryVideoThumbnail::shared().poster(file, cancelled);
            picture = co_await std::move(making);
        } else {
            try {
                QCoro::Task<MediaViewerLoadedImage> decoding =
                    MediaViewerImageLoader::shared().loadImage(file, false, 0, cancelled);
                const MediaViewerLoadedImage loaded = co_await std::move(decoding);
                // Smooth scaling of a large preview would hold up the interface, so it runs off
                // the main thread on a shared copy of the image.
                auto shrinking = offMainThread([image = loaded.image] { return tilePicture(image); });
                picture = co_await shrinking;
            } catch (const std::exception&) {
                // The placeholder stays.
            }
        }
    }
    if (!self)
        co_return;
    // Counted down before the generation check, so cancelled and outdated loads also leave the
    // count.
    --m_inFlight;
    // Looked up again because setInputs may have replaced the map during the waits. With another
    // generation the tile belongs to a later load or was cancelled, and its state must be left
    // alone.
    const auto tile = m_tiles.find(id);
    if (tile == m_tiles.end() || tile->generation != generation)
        co_return;
    // Dropping the flag marks the load as finished, so hiding or scrolling no longer cancels the
    // tile.
    tile->cancelled.reset();
    if (picture && !picture->isNull()) {
        tile->thumbnail = picture;
        viewport()->update();
    }
}

} // namespace tessarin

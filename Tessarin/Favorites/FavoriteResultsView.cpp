#include "Tessarin/Favorites/FavoriteResultsView.h"

#include "Tessarin/Favorites/FavoriteCardDelegate.h"
#include "Tessarin/Favorites/FavoriteResultsModel.h"

#include <QResizeEvent>

#include <algorithm>

namespace tessarin {

namespace {
constexpr double wideMinimumColumn = 96;
constexpr double wideMaximumColumn = 150;
constexpr double wideColumnSpacing = 8;
constexpr double wideRowSpacing = 4;
constexpr double wideTileHeight = 110;
constexpr double compactSpacing = 6;
constexpr int compactColumns = 3;
} // namespace

FavoriteResultsView::FavoriteResultsView(FavoriteCardDelegate* delegate, QWidget* parent)
    : QListView(parent), m_delegate(delegate)
{
    setItemDelegate(delegate);
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::NoSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setResizeMode(QListView::Adjust);
    setMouseTracking(true);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    setContextMenuPolicy(Qt::CustomContextMenu);
    setForm(false, false);
}

void FavoriteResultsView::setForm(bool grid, bool compact)
{
    m_grid = grid;
    m_compact = compact;
    setFlow(grid ? QListView::LeftToRight : QListView::TopToBottom);
    setWrapping(grid);
    setUniformItemSizes(grid);
    const int p = padding();
    setViewportMargins(p, p, p, p - (grid ? 0 : FavoriteCardDelegate::rowSpacing));
    applyMetrics();
}

void FavoriteResultsView::resizeEvent(QResizeEvent* event)
{
    QListView::resizeEvent(event);
    applyMetrics();
}

void FavoriteResultsView::doItemsLayout()
{
    QListView::doItemsLayout();
    layOutShownCards();
}

void FavoriteResultsView::scrollContentsBy(int dx, int dy)
{
    QListView::scrollContentsBy(dx, dy);
    layOutShownCards();
    keepLoadingShownPictures();
}

void FavoriteResultsView::hideEvent(QHideEvent* event)
{
    QListView::hideEvent(event);
    if (FavoriteLocalMediaThumbnail* pictures = m_delegate->pictures())
        pictures->keepLoadingOnly({}, devicePixelRatioF());
}

std::pair<int, int> FavoriteResultsView::shownRows() const
{
    const QAbstractItemModel* rows = model();
    if (!rows)
        return {0, 0};
    const QRect area = viewport()->rect();
    const int count = rows->rowCount();
    // Cards are laid out in their order: the first to reach below the view's top starts the
    // run, the first below its bottom ends it.
    int first = 0;
    for (int end = count; first < end;) {
        const int middle = first + (end - first) / 2;
        if (visualRect(rows->index(middle, 0)).bottom() < area.top())
            first = middle + 1;
        else
            end = middle;
    }
    int end = first;
    while (end < count && visualRect(rows->index(end, 0)).top() <= area.bottom())
        ++end;
    return {first, end};
}

void FavoriteResultsView::layOutShownCards()
{
    const auto* rows = qobject_cast<const FavoriteResultsModel*>(model());
    if (m_grid || !rows || m_layingOutCards)
        return;
    m_layingOutCards = true;
    // A card taller or shorter than estimated moves the ones below it into or out of view; each
    // round lays out at least one more card. The bound is for a scroll bar that comes and goes
    // as the cards change the list's height, which changes their width and so their heights.
    constexpr int rounds = 64;
    bool moved = true;
    for (int round = 0; moved && round < rounds; ++round) {
        moved = false;
        const auto [first, end] = shownRows();
        for (int row = first; row < end; ++row) {
            // The height the list was laid out with: the estimate until the card is laid out.
            const int laidOut = visualRect(rows->index(row)).height();
            if (m_delegate->measuredRowHeight(rows->favorite(row)) != laidOut)
                moved = true;
        }
        if (moved)
            QListView::doItemsLayout();
    }
    m_layingOutCards = false;
}

void FavoriteResultsView::keepLoadingShownPictures()
{
    FavoriteLocalMediaThumbnail* pictures = m_delegate->pictures();
    const auto* rows = qobject_cast<const FavoriteResultsModel*>(model());
    if (!pictures || !rows || pictures->loadingCount() == 0)
        return;
    QList<FavoriteLocalMedia> shown;
    if (isVisible()) {
        const QRect area = viewport()->rect();
        const auto [first, end] = shownRows();
        for (int row = first; row < end; ++row) {
            if (!visualRect(rows->index(row)).intersects(area))
                continue;
            if (const std::optional<FavoriteLocalMedia> media = m_delegate->media(rows->favorite(row)))
                shown.append(*media);
        }
    }
    pictures->keepLoadingOnly(shown, devicePixelRatioF());
}

void FavoriteResultsView::applyMetrics()
{
    // Wrapping places a cell only when it fits whole: keep one point in hand.
    const double width = std::max(1, viewport()->width() - 1);
    if (!m_grid) {
        m_delegate->setGrid(std::nullopt);
        m_delegate->setRowWidth(int(width));
    } else if (m_compact) {
        const double side = std::max(1.0, (width - (compactColumns - 1) * compactSpacing) / compactColumns);
        m_delegate->setGrid(FavoriteCardDelegate::Grid{{side, side}, compactSpacing, compactSpacing});
    } else {
        const int columns = std::max(1, int((width + wideColumnSpacing) / (wideMinimumColumn + wideColumnSpacing)));
        const double side = std::min(wideMaximumColumn, (width - (columns - 1) * wideColumnSpacing) / columns);
        m_delegate->setGrid(FavoriteCardDelegate::Grid{{side, wideTileHeight}, wideColumnSpacing, wideRowSpacing});
    }
    scheduleDelayedItemsLayout();
}

} // namespace tessarin

#pragma once

#include "Tessarin/Design/EstimatedLines.h"
#include "Tessarin/Design/ShapedLineCache.h"
#include "Tessarin/Design/WrappedText.h"
#include "Tessarin/Favorites/FavoriteFilter.h"
#include "Tessarin/Favorites/FavoriteLocalMediaThumbnail.h"

#include <QFontMetricsF>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QStyledItemDelegate>

#include <optional>

namespace tessarin {

class AppModel;

// Paints one favorite as a card: a row (thumbnail, title, body, source and date) in the list,
// or a bare thumbnail tile in the grid, outlined in green when it is the selected favorite.
class FavoriteCardDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    // What the cards read from the page while they paint.
    struct Context {
        const AppModel* model = nullptr;
        const MomentSnapshotMap* snapshots = nullptr;
        const std::optional<SyncItemID>* selectedID = nullptr;
        FavoriteLocalMediaThumbnail* pictures = nullptr;
    };
    // The grid's cell: the tile and the gaps after it.
    struct Grid {
        QSizeF tile;
        double columnSpacing = 0;
        double rowSpacing = 0;
    };
    static constexpr int rowSpacing = 10;
    static constexpr int rowMargin = 14;
    static constexpr int thumbnailSide = 44;

    FavoriteCardDelegate(Context context, QObject* parent = nullptr);

    // Tiles in a grid of these cells, or rows as wide as `rowWidth`.
    void setGrid(std::optional<Grid> grid) { m_grid = grid; }
    void setRowWidth(int width)
    {
        if (width != m_rowWidth)
            m_cardLines.clear();
        m_rowWidth = width;
    }
    bool showsTiles() const { return m_grid.has_value(); }

    // A row's height once its card was laid out at the row width, else an estimate from its
    // text's length: shaping thousands of cards to open the list froze the window, so only the
    // cards that come into view are laid out (measuredRowHeight).
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // The row's height (with its spacing) with the card laid out at the row width.
    int measuredRowHeight(const FavoriteRecord& favorite) const;
    // How many cards are laid out at the row width.
    qsizetype laidOutCards() const { return m_cardLines.size(); }
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // The medium a favorite's card shows, if any, and where its pictures come from.
    std::optional<FavoriteLocalMedia> media(const FavoriteRecord& favorite) const;
    FavoriteLocalMediaThumbnail* pictures() const { return m_context.pictures; }

private:
    void paintRow(QPainter& painter, const QRectF& card, const FavoriteRecord& favorite, const QWidget* widget) const;
    void paintThumbnail(QPainter& painter, const QRectF& rect, const FavoriteRecord& favorite, const QWidget* widget) const;
    double textWidth() const;
    // The card's height for so many title and body lines.
    int cardHeight(qsizetype titleLines, std::optional<qsizetype> bodyLines) const;
    // The lines of a card's title and body at a width: the list asks for a card's height and
    // paints it again and again, and a favorite's text can be 10,000 characters long.
    struct CardLines {
        double width = 0;
        QString title;
        std::optional<QString> body;
        WrappedText titleLines;
        std::optional<WrappedText> bodyLines;
    };
    const CardLines* laidOutLines(const FavoriteRecord& favorite, const QString& title,
                                  const std::optional<QString>& body, double width) const;
    const CardLines& cardLinesOf(const FavoriteRecord& favorite, double width) const;
    int rowHeightOf(const CardLines& lines) const;

    Context m_context;
    QFont m_titleFont;
    QFont m_bodyFont;
    QFont m_footerFont;
    QFontMetricsF m_titleMetrics;
    QFontMetricsF m_bodyMetrics;
    QFontMetricsF m_footerMetrics;
    TextAdvances m_titleAdvances;
    TextAdvances m_bodyAdvances;
    std::optional<Grid> m_grid;
    int m_rowWidth = 400;
    mutable QHash<SyncItemID, CardLines> m_cardLines;
    // The lines shaped once for the paints: the source's name, elided at every paint, held a
    // card of a name of a thousand emoji a tenth of a second.
    mutable ShapedLineCache m_shapedLines;
};

} // namespace tessarin

/*
 * Draws a favorite either as a row with thumbnail, text and footer or as a bare thumbnail tile,
 * and answers how much room it takes. The wrapped lines of a row are kept per favorite, and
 * measuring and painting share them, so a card laid out for one serves the other. A size query
 * lays out no card: it takes the kept lines while they match the text and width, and estimates
 * otherwise. Model, snapshots, selection and pictures are read through the context's pointers at
 * each paint, so they must outlive the delegate's use.
 */
#include "Tessarin/Favorites/FavoriteCardDelegate.h"

#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/EstimatedLines.h"
#include "Tessarin/Design/Typography.h"
#include "Tessarin/Favorites/FavoriteKindEntry.h"
#include "Tessarin/Favorites/FavoriteResultsModel.h"
#include "Tessarin/Favorites/FavoriteThumbnail.h"
#include "Tessarin/Model/AppModel.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace tessarin {

namespace {

// Counted in cardHeight and again in paintRow; the two must agree, or the footer no longer ends
// where the card does.
constexpr double textGap = 8;
constexpr double columnGap = 12;

// At most `maxLines` lines, keeping the text's line breaks, the last marked with an ellipsis when
// more follows.
WrappedText cardLines(const QString& text, const QFont& font, double width, int maxLines)
{
    return WrappedText(text, font, width,
                       {.maxLines = maxLines, .lastLine = LineWrapping::LastLine::ellipsisAdded, .keepLineBreaks = true});
}

bool hasBody(const FavoriteRecord& favorite)
{
    return favorite.body && !favorite.body->isEmpty();
}

std::optional<QString> shownBody(const FavoriteRecord& favorite)
{
    // No value drops the body block together with its gap. That differs from a body of zero lines,
    // which cardHeight still counts as one.
    return hasBody(favorite) ? favoriteDisplayBody(favorite) : std::nullopt;
}

} // namespace

// Metrics and advances are built from the font members, so the class must keep declaring the fonts
// first: members are initialized in declaration order.
FavoriteCardDelegate::FavoriteCardDelegate(Context context, QObject* parent)
    : QStyledItemDelegate(parent), m_context(context), m_titleFont(Typography::systemFont(14)),
      m_bodyFont(Typography::systemFont(12)), m_footerFont(Typography::systemFont(11)), m_titleMetrics(m_titleFont),
      m_bodyMetrics(m_bodyFont), m_footerMetrics(m_footerFont), m_titleAdvances(m_titleFont), m_bodyAdvances(m_bodyFont)
{
}

// Looks up without laying out. The texts are compared too, so an edited favorite misses although
// its id is unchanged. Comparing the widths exactly works because textWidth and paintRow both
// arrive at whole numbers.
const FavoriteCardDelegate::CardLines* FavoriteCardDelegate::laidOutLines(const FavoriteRecord& favorite,
                                                                          const QString& title,
                                                                          const std::optional<QString>& body,
                                                                          double width) const
{
    const auto found = m_cardLines.constFind(favorite.favID);
    if (found != m_cardLines.constEnd() && found->width == width && found->title == title && found->body == body)
        return &*found;
    return nullptr;
}

// On a miss the new layout replaces the favorite's old one. The reference points into m_cardLines,
// so it must be used before another card is laid out or the row width changes.
const FavoriteCardDelegate::CardLines& FavoriteCardDelegate::cardLinesOf(const FavoriteRecord& favorite, double width) const
{
    const QString title = favoriteDisplayTitle(favorite);
    const std::optional<QString> body = shownBody(favorite);
    if (const CardLines* lines = laidOutLines(favorite, title, body, width))
        return *lines;
    CardLines lines{width, title, body, cardLines(title, m_titleFont, width, 2), std::nullopt};
    if (body)
        lines.bodyLines = cardLines(*body, m_bodyFont, width, 3);
    return *m_cardLines.insert(favorite.favID, std::move(lines));
}

double FavoriteCardDelegate::textWidth() const
{
    // A row of 400 leaves 400 - 28 - 44 - 12 = 316, the width paintRow finds in a card that wide.
    // The floor of 40 keeps a very narrow row from giving a zero or negative width.
    return std::max(40, m_rowWidth - 2 * rowMargin - thumbnailSide - int(columnGap));
}

int FavoriteCardDelegate::cardHeight(qsizetype titleLines, std::optional<qsizetype> bodyLines) const
{
    double height = m_titleMetrics.lineSpacing() * std::max<qsizetype>(1, titleLines);
    if (bodyLines)
        height += textGap + m_bodyMetrics.lineSpacing() * std::max<qsizetype>(1, *bodyLines);
    height += textGap + m_footerMetrics.lineSpacing();
    // The thumbnail sets the minimum: text 38 high still gives 44 + 28 = 72, while text 107.2 high
    // gives 108 + 28 = 136. Rounding up keeps the last line from being cut.
    return int(std::ceil(std::max<double>(thumbnailSide, height))) + 2 * rowMargin;
}

int FavoriteCardDelegate::rowHeightOf(const CardLines& lines) const
{
    const std::optional<qsizetype> bodyLines =
        lines.bodyLines ? std::optional(lines.bodyLines->lines().size()) : std::nullopt;
    return cardHeight(lines.titleLines.lines().size(), bodyLines) + rowSpacing;
}

// The layout is stored on the way, so sizeHint answers with this same height from then on instead
// of its estimate.
int FavoriteCardDelegate::measuredRowHeight(const FavoriteRecord& favorite) const
{
    return rowHeightOf(cardLinesOf(favorite, textWidth()));
}

QSize FavoriteCardDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const
{
    if (m_grid)
        return QSizeF(m_grid->tile.width() + m_grid->columnSpacing, m_grid->tile.height() + m_grid->rowSpacing).toSize();
    // The cast is unchecked: the index must come straight from a FavoriteResultsModel, not from a
    // proxy over it.
    const auto* rows = static_cast<const FavoriteResultsModel*>(index.model());
    const FavoriteRecord& favorite = rows->favorite(index.row());
    const double width = textWidth();
    const QString title = favoriteDisplayTitle(favorite);
    const std::optional<QString> body = shownBody(favorite);
    if (const CardLines* lines = laidOutLines(favorite, title, body, width))
        return {m_rowWidth, rowHeightOf(*lines)};
    std::optional<qsizetype> bodyLines;
    if (body)
        bodyLines = estimatedLines(*body, m_bodyAdvances, width, 3);
    // The limits of two title lines and three body lines must match those in cardLinesOf, or
    // estimates drift from the real heights.
    return {m_rowWidth, cardHeight(estimatedLines(title, m_titleAdvances, width, 2), bodyLines) + rowSpacing};
}

void FavoriteCardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto* rows = static_cast<const FavoriteResultsModel*>(index.model());
    const FavoriteRecord& favorite = rows->favorite(index.row());
    const QWidget* widget = option.widget;
    // The item's rectangle includes the gap to its neighbours; taking it off here leaves the gap
    // unpainted.
    QRectF card = option.rect;
    if (m_grid)
        card = QRectF(card.topLeft(), m_grid->tile);
    else
        card.setHeight(card.height() - rowSpacing);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (m_grid) {
        QPainterPath clip;
        clip.addRect(card);
        painter->setClipPath(clip);
        paintThumbnail(*painter, card, favorite, widget);
        // The clip holds the picture inside its tile and ends before the outline is drawn.
        painter->setClipping(false);
    } else {
        paintRow(*painter, card, favorite, widget);
    }
    // Both the pointer and the selection behind it may be empty; either way nothing is outlined.
    const bool selected = m_context.selectedID && *m_context.selectedID && **m_context.selectedID == favorite.favID;
    if (selected) {
        QPen pen(DesignTokens::accentGreen().in(widget), 1, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        painter->setPen(pen);
        painter->setBrush(Qt::NoBrush);
        // Half a pixel inwards, the one-pixel pen lies wholly inside the card.
        painter->drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    }
    painter->restore();
}

std::optional<FavoriteLocalMedia> FavoriteCardDelegate::media(const FavoriteRecord& favorite) const
{
    if (!m_context.model)
        return std::nullopt;
    // Stays null when there is no map or no entry for this favorite; the media lookup is still
    // made.
    const MomentFavoriteSnapshot* snapshot = nullptr;
    if (m_context.snapshots) {
        const auto found = m_context.snapshots->constFind(favorite.favID);
        if (found != m_context.snapshots->constEnd())
            snapshot = &*found;
    }
    return FavoriteThumbnail::media(*m_context.model, favorite, snapshot);
}

void FavoriteCardDelegate::paintThumbnail(QPainter& painter, const QRectF& rect, const FavoriteRecord& favorite,
                                          const QWidget* widget) const
{
    // The pictures pointer is dereferenced here, so it must be set before painting, while model
    // and snapshots may be null.
    FavoriteThumbnail::paint(painter, rect, favorite, media(favorite), *m_context.pictures, widget);
}

void FavoriteCardDelegate::paintRow(QPainter& painter, const QRectF& card, const FavoriteRecord& favorite,
                                    const QWidget* widget) const
{
    QPainterPath shape;
    shape.addRoundedRect(card, 4, 4);
    painter.fillPath(shape, widget ? widget->palette().color(QPalette::Base) : QColor(Qt::white));
    const QRectF thumbnail(card.left() + rowMargin, card.top() + rowMargin, thumbnailSide, thumbnailSide);
    paintThumbnail(painter, thumbnail, favorite, widget);

    const double left = thumbnail.right() + columnGap;
    const double width = card.right() - rowMargin - left;
    double y = card.top() + rowMargin;
    // Moves y down one line spacing per line drawn, so whatever follows starts below the block.
    const auto drawLines = [&](const WrappedText& lines, const QFont& font, const QFontMetricsF& metrics,
                               const QColor& color) {
        painter.setFont(font);
        painter.setPen(color);
        for (qsizetype n = 0; n < lines.lines().size(); ++n) {
            lines.drawLine(painter, n, QRectF(left, y, width, metrics.lineSpacing()));
            y += metrics.lineSpacing();
        }
    };
    const CardLines& lines = cardLinesOf(favorite, width);
    drawLines(lines.titleLines, m_titleFont, m_titleMetrics, DesignTokens::primaryLabel().in(widget));
    if (lines.bodyLines) {
        y += textGap;
        drawLines(*lines.bodyLines, m_bodyFont, m_bodyMetrics, DesignTokens::secondaryLabel().in(widget));
    }
    y += textGap;
    const QFont& font = m_footerFont;
    const QFontMetricsF& metrics = m_footerMetrics;
    QColor tertiary = DesignTokens::primaryLabel().in(widget);
    tertiary.setAlphaF(0.5);
    painter.setFont(font);
    painter.setPen(tertiary);
    const QString date = DesignTokens::listTimestamp(QDateTime::fromMSecsSinceEpoch(favorite.createdAt));
    // The date is measured first and keeps its full width; the source gets the rest less a gap of
    // 8. With 316 in all and a date of 60, that is 248.
    const double dateWidth = metrics.horizontalAdvance(date);
    const QRectF line(left, y, width, metrics.lineSpacing());
    painter.drawText(line, Qt::AlignRight | Qt::AlignVCenter, date);
    const QString source = m_context.model ? m_context.model->favoriteSourceName(favorite) : QString();
    m_shapedLines.draw(painter, font, source, line.adjusted(0, 0, -dateWidth - 8, 0));
}

} // namespace tessarin

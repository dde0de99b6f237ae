#include "Tessarin/Favorites/FavoriteCardDelegate.h"

#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/TextHead.h"
#include "Tessarin/Design/Typography.h"
#include "Tessarin/Design/WrappedLines.h"
#include "Tessarin/Favorites/FavoriteKindEntry.h"
#include "Tessarin/Favorites/FavoriteResultsModel.h"
#include "Tessarin/Favorites/FavoriteThumbnail.h"
#include "Tessarin/Model/AppModel.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace tessarin {

namespace {

constexpr double textGap = 8;
constexpr double columnGap = 12;

// At most `maxLines` lines, keeping the text's line breaks, the last marked with an ellipsis when
// more follows.
QStringList cardLines(const QString& text, const QFont& font, double width, int maxLines)
{
    return wrappedLines(text, font, width,
                        {.maxLines = maxLines, .lastLine = LineWrapping::LastLine::ellipsisAdded, .keepLineBreaks = true});
}

QFont titleFont() { return Typography::systemFont(14); }
QFont bodyFont() { return Typography::systemFont(12); }
QFont footerFont() { return Typography::systemFont(11); }

bool hasBody(const FavoriteRecord& favorite)
{
    return favorite.body && !favorite.body->isEmpty();
}

} // namespace

FavoriteCardDelegate::FavoriteCardDelegate(Context context, QObject* parent)
    : QStyledItemDelegate(parent), m_context(context)
{
}

const FavoriteCardDelegate::CardLines& FavoriteCardDelegate::cardLinesOf(const FavoriteRecord& favorite, double width) const
{
    const QString title = favoriteDisplayTitle(favorite);
    const std::optional<QString> body = hasBody(favorite) ? favoriteDisplayBody(favorite) : std::nullopt;
    const auto found = m_cardLines.constFind(favorite.favID);
    if (found != m_cardLines.constEnd() && found->width == width && found->title == title && found->body == body)
        return *found;
    CardLines lines{width, title, body, cardLines(title, titleFont(), width, 2), {}};
    if (body)
        lines.bodyLines = cardLines(*body, bodyFont(), width, 3);
    return *m_cardLines.insert(favorite.favID, std::move(lines));
}

int FavoriteCardDelegate::rowHeight(const FavoriteRecord& favorite) const
{
    const double textWidth = std::max(40, m_rowWidth - 2 * rowMargin - thumbnailSide - int(columnGap));
    const CardLines& lines = cardLinesOf(favorite, textWidth);
    double height = QFontMetricsF(titleFont()).lineSpacing() * std::max<qsizetype>(1, lines.titleLines.size());
    if (lines.body)
        height += textGap + QFontMetricsF(bodyFont()).lineSpacing() * std::max<qsizetype>(1, lines.bodyLines.size());
    height += textGap + QFontMetricsF(footerFont()).lineSpacing();
    return int(std::ceil(std::max<double>(thumbnailSide, height))) + 2 * rowMargin;
}

QSize FavoriteCardDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const
{
    if (m_grid)
        return QSizeF(m_grid->tile.width() + m_grid->columnSpacing, m_grid->tile.height() + m_grid->rowSpacing).toSize();
    const auto* rows = static_cast<const FavoriteResultsModel*>(index.model());
    return {m_rowWidth, rowHeight(rows->favorite(index.row())) + rowSpacing};
}

void FavoriteCardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto* rows = static_cast<const FavoriteResultsModel*>(index.model());
    const FavoriteRecord& favorite = rows->favorite(index.row());
    const QWidget* widget = option.widget;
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
        painter->setClipping(false);
    } else {
        paintRow(*painter, card, favorite, widget);
    }
    const bool selected = m_context.selectedID && *m_context.selectedID && **m_context.selectedID == favorite.favID;
    if (selected) {
        QPen pen(DesignTokens::accentGreen().in(widget), 1, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        painter->setPen(pen);
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    }
    painter->restore();
}

std::optional<FavoriteLocalMedia> FavoriteCardDelegate::media(const FavoriteRecord& favorite) const
{
    if (!m_context.model)
        return std::nullopt;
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
    const auto drawLines = [&](const QStringList& lines, const QFont& font, const QColor& color) {
        const QFontMetricsF metrics(font);
        painter.setFont(font);
        painter.setPen(color);
        for (const QString& line : lines) {
            painter.drawText(QRectF(left, y, width, metrics.lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter, line);
            y += metrics.lineSpacing();
        }
    };
    const CardLines& lines = cardLinesOf(favorite, width);
    drawLines(lines.titleLines, titleFont(), DesignTokens::primaryLabel().in(widget));
    if (lines.body) {
        y += textGap;
        drawLines(lines.bodyLines, bodyFont(), DesignTokens::secondaryLabel().in(widget));
    }
    y += textGap;
    const QFont font = footerFont();
    const QFontMetricsF metrics(font);
    QColor tertiary = DesignTokens::primaryLabel().in(widget);
    tertiary.setAlphaF(0.5);
    painter.setFont(font);
    painter.setPen(tertiary);
    const QString date = DesignTokens::listTimestamp(QDateTime::fromMSecsSinceEpoch(favorite.createdAt));
    const double dateWidth = metrics.horizontalAdvance(date);
    const QRectF line(left, y, width, metrics.lineSpacing());
    painter.drawText(line, Qt::AlignRight | Qt::AlignVCenter, date);
    const QString source = m_context.model ? m_context.model->favoriteSourceName(favorite) : QString();
    painter.drawText(line.adjusted(0, 0, -dateWidth - 8, 0), Qt::AlignLeft | Qt::AlignVCenter,
                     metrics.elidedText(linePreview(source), Qt::ElideRight, std::max(0.0, width - dateWidth - 8)));
}

} // namespace tessarin

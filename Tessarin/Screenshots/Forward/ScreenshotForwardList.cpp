/*
 * Supplies the recipient list and paints its rows by hand. The rows are replaced as a whole
 * through setRows(); data() answers only text and accessibility roles, while the delegate reads
 * the full Row, with its selected, sent and failed flags, directly from the model. The delegate
 * must therefore be used on a ScreenshotForwardRows itself, not on a proxy model.
 */
#include "Tessarin/Screenshots/Forward/ScreenshotForwardList.h"

#include "Tessarin/Contacts/ConversationAvatarSource.h"
#include "Tessarin/Design/AppIconView.h"
#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/Typography.h"

#include <QPainter>

namespace tessarin {

void ScreenshotForwardRows::setRows(std::vector<Row> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

int ScreenshotForwardRows::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant ScreenshotForwardRows::data(const QModelIndex& index, int role) const
{
    // row() does no range check, so a stale index has to be stopped here.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const Row& r = row(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return r.title;
    case Qt::AccessibleDescriptionRole:
        return r.sent ? tr("已发送") : r.selected ? tr("已选择") : tr("未选择");
    default:
        return {};
    }
}

Qt::ItemFlags ScreenshotForwardRows::flags(const QModelIndex& index) const
{
    if (!index.isValid() || index.row() >= rowCount() || !row(index.row()).enabled)
        return Qt::NoItemFlags;
    // Rows are enabled but not selectable: the tick comes from Row::selected, not from the view's
    // own selection.
    return Qt::ItemIsEnabled;
}

// The avatar source is not owned; paint() uses it without a check, so it must be set and outlive
// the delegate.
ScreenshotForwardRowDelegate::ScreenshotForwardRowDelegate(ConversationAvatarSource* avatars, QObject* parent)
    : QStyledItemDelegate(parent), m_avatars(avatars)
{
}

QSize ScreenshotForwardRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    return {0, rowHeight};
}

void ScreenshotForwardRowDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto& row = static_cast<const ScreenshotForwardRows*>(index.model())->row(index.row());
    const QWidget* w = option.widget;
    const QRect r = option.rect.adjusted(5, 0, -5, 0);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    if (row.selected) {
        QColor wash = DesignTokens::accent().in(w);
        // Filled before the opacity drops, so the wash keeps its strength on a faded row.
        wash.setAlphaF(0.06);
        p->fillRect(option.rect, wash);
    }
    // A row that cannot be tapped is drawn faded, as a disabled button is.
    if (!row.enabled)
        p->setOpacity(0.6);
    constexpr double tick = 18;
    // For a row spanning y 0 to 51 the centre is 25 and the middle 25.5, which puts the tick at
    // 16.5 to 34.5 and the avatar at 8.5 to 42.5.
    const double middle = r.center().y() + 0.5;
    AppIconView::paint(*p, QRectF(r.left(), middle - tick / 2, tick, tick), row.selected ? AppIcon::checkCircle : AppIcon::circle,
                       row.selected ? AppIconVariant::filled : AppIconVariant::outline,
                       row.selected ? DesignTokens::accent().in(w) : DesignTokens::secondaryLabel().in(w));
    const double avatarLeft = r.left() + tick + 9;
    m_avatars->paint(*p, QRectF(avatarLeft, middle - avatarSide / 2.0, avatarSide, avatarSide), row.conversation, row.title,
                     row.self, std::nullopt);

    const int textLeft = int(avatarLeft) + avatarSide + 9;
    const int textWidth = r.right() - textLeft;
    const QFont titleFont = Typography::font(Typography::Style::callout);
    const QFontMetrics titleMetrics(titleFont);
    QString note;
    QColor noteColor;
    // Sent wins over failed when both flags are set.
    if (row.sent) {
        note = ScreenshotForwardRows::tr("已发送");
        noteColor = DesignTokens::accent().in(w);
    } else if (row.failed) {
        note = ScreenshotForwardRows::tr("发送失败");
        noteColor = DesignTokens::danger().in(w);
    }
    const QFont noteFont = Typography::font(Typography::Style::caption2);
    const QFontMetrics noteMetrics(noteFont);
    // Title and note are centred as one block: heights of 16 and 13 give 16 + 3 + 13 = 32, so in a
    // 52 high row the title starts 10 below the top.
    const int height = titleMetrics.height() + (note.isEmpty() ? 0 : 3 + noteMetrics.height());
    const int top = r.top() + (r.height() - height) / 2;
    p->setFont(titleFont);
    p->setPen(DesignTokens::primaryLabel().in(w));
    m_titles.draw(*p, titleFont, row.title, QRect(textLeft, top, textWidth, titleMetrics.height()));
    if (!note.isEmpty()) {
        p->setFont(noteFont);
        p->setPen(noteColor);
        p->drawText(QRect(textLeft, top + titleMetrics.height() + 3, textWidth, noteMetrics.height()),
                    Qt::AlignLeft | Qt::AlignVCenter, note);
    }
    // Undoes the fading, font and pen, which would otherwise carry over to the next row.
    p->restore();
}

} // namespace tessarin

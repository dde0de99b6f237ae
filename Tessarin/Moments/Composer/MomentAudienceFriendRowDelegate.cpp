/*
 * Paints both columns of the friend chooser from the model's rows, with fixed geometry counted
 * from each row's rectangle. paint() sends a row to paintContact() or paintChosen() by the column
 * given at construction. Both cast index.model() straight to MomentAudienceFriendRows, so no proxy
 * model may sit between the list and the rows.
 */
#include "Tessarin/Moments/Composer/MomentAudienceFriendRowDelegate.h"

#include "Tessarin/Contacts/ConversationAvatarSource.h"
#include "Tessarin/Design/AppIconView.h"
#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/Typography.h"
#include "Tessarin/Moments/Composer/MomentAudienceFriendRows.h"

#include <QPainter>

namespace tessarin {

MomentAudienceFriendRowDelegate::MomentAudienceFriendRowDelegate(Column column, ConversationAvatarSource* avatars,
                                                                 QObject* parent)
    : QStyledItemDelegate(parent), m_column(column), m_avatars(avatars)
{
}

QRect MomentAudienceFriendRowDelegate::removeButtonRect(const QRect& row)
{
    // QRect::right() is left + width - 1, hence the + 1. A row at (0, 0) that is 248 wide gives x
    // = 248 - 28 = 220 and y = (32 - 28) / 2 = 2. The height used is the line's, without the
    // spacing under it.
    return QRect(row.right() + 1 - removeSide, row.top() + (chosenLineHeight - removeSide) / 2, removeSide, removeSide);
}

QSize MomentAudienceFriendRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    // No width is asked for. A chosen row is 32 + 10 = 42 high, the 10 being the gap below its
    // line.
    return {0, m_column == Column::contacts ? contactRowHeight : chosenLineHeight + chosenSpacing};
}

void MomentAudienceFriendRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                            const QModelIndex& index) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (m_column == Column::contacts)
        paintContact(*painter, option, index);
    else
        paintChosen(*painter, option, index);
    painter->restore();
}

void MomentAudienceFriendRowDelegate::paintContact(QPainter& painter, const QStyleOptionViewItem& option,
                                                   const QModelIndex& index) const
{
    // The sheet keeps its light look in a dark window.
    const auto* rows = static_cast<const MomentAudienceFriendRows*>(index.model());
    const MomentAudienceFriendRows::Row& row = rows->row(index.row());
    const QRect r = option.rect;
    // Both flags are needed: focus alone would also shade the current row after a mouse click.
    const bool keyboardCurrent =
        option.state.testFlag(QStyle::State_HasFocus) && option.state.testFlag(QStyle::State_KeyboardFocusChange);
    if (rows->isHovered(index.row()) || keyboardCurrent)
        painter.fillRect(r, QColor::fromRgbF(0, 0, 0, 0.05));
    const QRectF mark(r.left() + sidePadding, r.top() + (r.height() - markSize) / 2.0, markSize, markSize);
    if (rows->isChosen(index.row()))
        AppIconView::paint(painter, mark, AppIcon::checkCircle, AppIconVariant::filled, DesignTokens::brandGreen().light);
    else
        AppIconView::paint(painter, mark, AppIcon::circle, AppIconVariant::outline, DesignTokens::secondaryLabel().light);
    // In a row starting at x = 0 the mark spans 24 to 42, the avatar 54 to 86, and the name starts
    // at 98. The avatar's top is (52 - 32) / 2 = 10 below the row's.
    const QRectF avatar(mark.right() + contactGap, r.top() + (r.height() - avatarSize) / 2.0, avatarSize, avatarSize);
    m_avatars->paintUser(painter, avatar, row.name, row.user, 4.0);
    const int textLeft = int(avatar.right()) + contactGap;
    painter.setPen(DesignTokens::primaryLabel().light);
    m_names.draw(painter, Typography::font(Typography::Style::body), row.name,
                 QRect(textLeft, r.top(), std::max(r.right() + 1 - sidePadding - textLeft, 0), r.height()));
}

void MomentAudienceFriendRowDelegate::paintChosen(QPainter& painter, const QStyleOptionViewItem& option,
                                                  const QModelIndex& index) const
{
    const auto* rows = static_cast<const MomentAudienceFriendRows*>(index.model());
    const MomentAudienceFriendRows::Row& row = rows->row(index.row());
    const QRect r = option.rect;
    const QRectF avatar(r.left(), r.top(), avatarSize, avatarSize);
    m_avatars->paintUser(painter, avatar, row.name, row.user, 4.0);
    const QRect remove = removeButtonRect(r);
    // In a row 248 wide the name runs from 32 + 10 = 42 to 220 - 10 = 210, so it gets 168 pixels
    // and stops short of the button.
    const int textLeft = int(avatar.right()) + chosenSpacing;
    painter.setPen(DesignTokens::primaryLabel().light);
    m_names.draw(painter, Typography::font(Typography::Style::body), row.name,
                 QRect(textLeft, r.top(), std::max(remove.left() - chosenSpacing - textLeft, 0), chosenLineHeight));
    // The cross is smaller than the area that takes the click: 15 in 28 leaves 6.5 on each side.
    const QRectF glyph(remove.left() + (removeSide - removeGlyph) / 2.0, remove.top() + (removeSide - removeGlyph) / 2.0,
                       removeGlyph, removeGlyph);
    AppIconView::paint(painter, glyph, AppIcon::closeCircle, AppIconVariant::filled, DesignTokens::secondaryLabel().light);
}

} // namespace tessarin

#pragma once

#include "Tessarin/Design/ShapedLineCache.h"

#include <QStyledItemDelegate>

namespace tessarin {

class ConversationAvatarSource;

// Draws the rows of the friend chooser. A contact row: its check mark, avatar and name, shaded
// under the pointer and, for the keyboard, while it is the list's current row. A chosen row: the
// avatar, the name and the round cross that takes the friend off.
class MomentAudienceFriendRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    enum class Column { contacts, chosen };
    static constexpr int contactRowHeight = 52;
    static constexpr int chosenLineHeight = 32;
    static constexpr int chosenSpacing = 10;
    static constexpr int avatarSize = 32;

    MomentAudienceFriendRowDelegate(Column column, ConversationAvatarSource* avatars, QObject* parent = nullptr);

    // Where the remove button of a chosen row lies.
    static QRect removeButtonRect(const QRect& row);

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    static constexpr int sidePadding = 24;
    static constexpr int markSize = 18;
    static constexpr int contactGap = 12;
    static constexpr int removeSide = 28;
    static constexpr int removeGlyph = 15;

    void paintContact(QPainter& painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;
    void paintChosen(QPainter& painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;

    Column m_column;
    ConversationAvatarSource* m_avatars;
    // Names elided and shaped once for the rows' repaints (hover, taps, scrolling).
    mutable ShapedLineCache m_names;
};

} // namespace tessarin

#pragma once

#include "TessarinStorage/ChatStore/Records/ContactRecord.h"
#include "TessarinStorage/ChatStore/Records/GroupMemberRecord.h"

#include <QCoreApplication>
#include <QRectF>
#include <QString>

#include <optional>

class QPainter;
class QWidget;

namespace tessarin {

class ConversationAvatarSource;
class ShapedLineCache;

// One member tile of a group's member grid: the avatar with its badge, the name (with "（我）"
// for oneself) and the role line. Painted by the grid; `selectable` is the removal mode's action.
struct GroupMemberRow {
    static constexpr double avatarSize = 44;

    std::optional<ContactRecord> contact;
    GroupMemberRecord member;
    UserID myUserID;
    bool isCreator = false;
    bool selectable = false;

    enum class Badge { none, remove, identityChanged, verified };

    // The contact's note when set, else its user name; the short ID for a member who is no contact.
    static QString displayName(const std::optional<ContactRecord>& contact, const UserID& user);
    QString displayName() const { return displayName(contact, member.userID); }
    QString nameLine() const;
    // "群主", "管理员" or one space, so every tile's name sits at the same height.
    QString roleLine() const;
    QString toolTip() const;
    Badge badge() const;
    // The tooltip and accessible label of the badge, empty for none and the removal badge.
    QString badgeLabel() const;
    // The one accessible name of the tile.
    QString accessibleName() const;

    static double height();
    // `names` keeps the name line shaped for the next paints.
    void paint(QPainter& painter, const QRectF& cell, ConversationAvatarSource* avatars, const QWidget* widget,
               ShapedLineCache& names) const;

    Q_DECLARE_TR_FUNCTIONS(GroupMemberRow)
};

} // namespace tessarin

/*
 * Derives the texts, the badge and the picture of one member tile from the fields of the struct.
 * The role and the badge are worked out on demand by a fixed precedence, and the accessible name
 * and the painting both draw on these methods, so what is read out and what is seen come from one
 * place. The height is the sum of the steps that paint takes down the tile; change one and the
 * other must follow.
 */
#include "Tessarin/Contacts/GroupMemberRow.h"

#include "Tessarin/Contacts/ConversationAvatarSource.h"
#include "Tessarin/Design/AppIconView.h"
#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/ShapedLineCache.h"
#include "Tessarin/Design/Typography.h"
#include "TessarinCore/Text/IsolatedText.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QPainter>

namespace tessarin {

namespace {
QFont nameFont() { return Typography::systemFont(11); }
QFont roleFont() { return Typography::systemFont(9); }
} // namespace

QString GroupMemberRow::displayName(const std::optional<ContactRecord>& contact, const UserID& user)
{
    return contact ? contact->displayName() : user.shortHex();
}

QString GroupMemberRow::nameLine() const
{
    return member.userID == myUserID ? tr("%1（我）").arg(displayName()) : displayName();
}

QString GroupMemberRow::roleLine() const
{
    // Ownership comes first: an owner who is also an admin reads as owner only.
    if (isCreator)
        return tr("群主");
    if (member.isAdmin)
        return tr("管理员");
    return QStringLiteral(" ");
}

QString GroupMemberRow::toolTip() const
{
    return isCreator ? tr("%1 · 群主").arg(isolated(displayName())) : displayName();
}

// The first match wins. Removal mode covers the other badges, and a changed identity outranks
// verification: a contact with `verified` set and `identityChangedAt` filled shows the warning. A
// member who is no contact has neither to show.
GroupMemberRow::Badge GroupMemberRow::badge() const
{
    if (selectable)
        return Badge::remove;
    if (!contact)
        return Badge::none;
    if (contact->identityChangedAt)
        return Badge::identityChanged;
    return contact->verified ? Badge::verified : Badge::none;
}

QString GroupMemberRow::badgeLabel() const
{
    switch (badge()) {
    case Badge::identityChanged:
        return tr("安全码已变更");
    case Badge::verified:
        return tr("已验证");
    case Badge::none:
    case Badge::remove:
        break;
    }
    return {};
}

QString GroupMemberRow::accessibleName() const
{
    if (selectable)
        return tr("移除成员 %1").arg(displayName()); // one pass: a name holding "%1" stays as typed
    QStringList parts{nameLine()};
    // The placeholder space of a plain member is trimmed away here, so no empty part is read
    // between the separators.
    if (!roleLine().trimmed().isEmpty())
        parts.append(roleLine());
    if (!badgeLabel().isEmpty())
        parts.append(badgeLabel());
    return parts.join(tr("，"));
}

double GroupMemberRow::height()
{
    // With line heights of 13 and 11 this is 4 + 44 + 5 + 13 + 5 + 11 + 4 = 86.
    return 4 + avatarSize + 5 + QFontMetricsF(nameFont()).height() + 5 + QFontMetricsF(roleFont()).height() + 4;
}

void GroupMemberRow::paint(QPainter& p, const QRectF& cell, ConversationAvatarSource* avatars, const QWidget* widget,
                           ShapedLineCache& names) const
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF avatar(cell.center().x() - avatarSize / 2, cell.top() + 4, avatarSize, avatarSize);
    // Without a source the picture stays blank and the rest is still drawn.
    if (avatars)
        avatars->paintUser(p, avatar, displayName(), member.userID, 5);
    const QColor red = DesignTokens::alertRed().in(widget);
    const QColor green = DesignTokens::brandGreen().in(widget);
    const double glyph = 15;
    switch (badge()) {
    case Badge::none:
        break;
    case Badge::remove: {
        // Over the top trailing corner, 5 points right and up: white inside, red outline.
        const QRectF mark(avatar.right() - glyph + 5, avatar.top() - 5, glyph, glyph);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        // One unit smaller all round than the icon, so the white does not show outside the red
        // outline.
        p.drawEllipse(mark.adjusted(1, 1, -1, -1));
        AppIconView::paint(p, mark, AppIcon::minusCircle, AppIconVariant::outline, red);
        break;
    }
    case Badge::identityChanged:
    case Badge::verified: {
        const QRectF mark(avatar.right() - glyph + 3, avatar.top() - 3, glyph, glyph);
        p.setPen(Qt::NoPen);
        p.setBrush(DesignTokens::contentBackground().in(widget));
        // The disc is 17 wide and hides the avatar behind the 12 wide icon. It begins at the very
        // top of the cell: 4 down to the avatar, less 3, less 1.
        p.drawEllipse(mark.adjusted(-1, -1, 1, 1));
        const bool changed = badge() == Badge::identityChanged;
        AppIconView::paint(p, mark.adjusted(1.5, 1.5, -1.5, -1.5), changed ? AppIcon::alertTriangle : AppIcon::shieldCheck,
                           AppIconVariant::outline, changed ? red : green);
        break;
    }
    }
    const QFont name = nameFont();
    const QFontMetricsF nameMetrics(name);
    double y = avatar.bottom() + 5;
    p.setFont(name);
    p.setPen(DesignTokens::secondaryLabel().in(widget));
    const QRectF nameRect(cell.left(), y, cell.width(), nameMetrics.height());
    names.drawElidedCentred(p, name, nameLine(), nameRect);
    y += nameMetrics.height() + 5;
    p.setFont(roleFont());
    p.setPen(green);
    p.drawText(QRectF(cell.left(), y, cell.width(), QFontMetricsF(roleFont()).height()), Qt::AlignHCenter | Qt::AlignVCenter,
               roleLine());
    p.restore();
}

} // namespace tessarin

/*
 * Paints the cover, name and avatar directly and uses a real child button only for changing the
 * cover. The setters that affect behaviour store their value and call refresh(), which derives the
 * enabled state, the accessible texts, the cursor and the child button from all the fields
 * together. Profile changes need just a repaint. Cover geometry hangs on `m_coverHeight`, which is
 * smaller than the widget's own height, so painting, hit testing and button placement use that
 * field and not the widget's rectangle.
 */
#include "Tessarin/Moments/MomentsCoverHeader.h"

#include "Tessarin/Contacts/ConversationAvatarSource.h"
#include "Tessarin/Design/AppIconImage.h"
#include "Tessarin/Design/Avatar.h"
#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/FillingHead.h"
#include "Tessarin/Design/Typography.h"
#include "Tessarin/Moments/MomentImageCache.h"
#include "Tessarin/Moments/MomentsView.h"

#include <QGraphicsDropShadowEffect>
#include <QPainter>
#include <QToolButton>

namespace tessarin {

MomentsCoverHeader::MomentsCoverHeader(ConversationAvatarSource* avatars, QWidget* parent)
    : QAbstractButton(parent), m_avatars(avatars), m_coverHeight(MomentsView::coverHeight),
      m_change(new QToolButton(this))
{
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    // Avatars are painted into this widget, so a changed picture shows up only after a repaint.
    connect(avatars, &ConversationAvatarSource::changed, this, qOverload<>(&QWidget::update));

    m_change->setText(tr("换封面"));
    m_change->setAccessibleName(tr("换封面"));
    m_change->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_change->setIcon(AppIconImageCache::shared().pixmap(AppIcon::photo, AppIconVariant::outline, 28, Qt::white));
    m_change->setIconSize(QSize(28, 28));
    m_change->setFont(Typography::font(Typography::Style::callout));
    m_change->setCursor(Qt::PointingHandCursor);
    m_change->setStyleSheet(QStringLiteral("QToolButton { color: white; background: transparent; border: none;"
                                           " padding: 20px; min-width: 44px; min-height: 44px; }"));
    auto* shadow = new QGraphicsDropShadowEffect(m_change);
    shadow->setColor(QColor(0, 0, 0, 128));
    shadow->setBlurRadius(4);
    shadow->setOffset(0, 1);
    m_change->setGraphicsEffect(shadow);
    connect(m_change, &QToolButton::clicked, this, &MomentsCoverHeader::changeCoverRequested);
    refresh();
}

void MomentsCoverHeader::setProfile(const QString& name, std::optional<UserID> userID)
{
    m_name = name;
    m_userID = userID;
    update();
}

void MomentsCoverHeader::setCoverImage(const QImage& image)
{
    m_cover = image;
    refresh();
}

void MomentsCoverHeader::setCanChangeCover(bool canChange)
{
    m_canChangeCover = canChange;
    refresh();
}

void MomentsCoverHeader::setExpanded(bool expanded)
{
    m_expanded = expanded;
    refresh();
}

void MomentsCoverHeader::setCoverHeight(int height)
{
    m_coverHeight = height;
    // A new height brings a resize event and with it refresh(), which moves the change button to
    // the cover's new lower edge. A cover of 300 makes the widget 326 high.
    setFixedHeight(height + spaceBelow);
    update();
}

// Without a profile user the answer is true even when nobody is signed in; with one, a signed-in
// user with the same ID is required.
bool MomentsCoverHeader::canChangeCover(const std::optional<UserID>& profileUserID, const std::optional<UserID>& signedIn)
{
    if (!profileUserID)
        return true;
    return signedIn && *signedIn == *profileUserID;
}

QString MomentsCoverHeader::shownName(const QFontMetrics& metrics, const QString& name, int available)
{
    // Cut against the room itself: the name's whole-point width can fall short of its real one.
    return elidedLine(metrics, name, std::max(available, 0));
}

void MomentsCoverHeader::refresh()
{
    const bool custom = !m_cover.isNull();
    // The bare grey cover of someone else's page has nothing to offer.
    setEnabled(custom || m_canChangeCover);
    if (custom) {
        setAccessibleName(m_expanded ? tr("收起封面") : tr("展开封面"));
        setAccessibleDescription(tr("自定义封面"));
    } else {
        setAccessibleName(m_canChangeCover ? tr("点击更换封面") : tr("默认封面"));
        setAccessibleDescription(tr("默认封面"));
    }
    m_change->setVisible(custom && m_expanded && m_canChangeCover);
    // The size must be settled first, as the position is computed from it. In a header 400 wide
    // with a cover of 300, a button of 90 by 80 lands at (310, 220), flush with the cover's bottom
    // right corner.
    m_change->adjustSize();
    m_change->move(width() - m_change->width(), m_coverHeight - m_change->height());
    if (custom || m_canChangeCover)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
    update();
}

void MomentsCoverHeader::resizeEvent(QResizeEvent* event)
{
    QAbstractButton::resizeEvent(event);
    refresh();
}

// The default test accepts the whole widget; this one leaves out the strip below the cover, so a
// click there does not count as a click on the picture.
bool MomentsCoverHeader::hitButton(const QPoint& position) const
{
    return QRect(0, 0, width(), m_coverHeight).contains(position);
}

void MomentsCoverHeader::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), DesignTokens::pageBackground().in(this));
    const QRect cover(0, 0, width(), m_coverHeight);
    painter.fillRect(cover, QColor::fromRgbF(0.3f, 0.3f, 0.3f));
    if (!m_cover.isNull()) {
        MomentImageCache::drawCover(painter, cover, m_cover);
    } else if (m_canChangeCover) {
        painter.setFont(Typography::font(Typography::Style::caption));
        painter.setPen(QColor::fromRgbF(0.72f, 0.72f, 0.72f));
        painter.drawText(cover, Qt::AlignCenter, tr("点击更换封面"));
    }
    if (hasFocus()) {
        painter.setPen(QPen(DesignTokens::brandGreen().in(this), 2));
        painter.setBrush(Qt::NoBrush);
        // A pen of width 2 is centred on its path, so the inset of 1 keeps the whole focus ring
        // inside the cover.
        painter.drawRect(QRectF(cover).adjusted(1, 1, -1, -1));
    }
    if (m_expanded)
        return;

    const int avatarSize = 60;
    // With a width of 400 and a cover of 300 this is x 316 and y 253; the avatar then ends at 313,
    // 13 below the cover.
    const QRect avatar(width() - 24 - avatarSize, m_coverHeight + 13 - avatarSize, avatarSize, avatarSize);
    // Without a user ID there is nobody to look up in the avatar source, so the avatar is drawn
    // from the name.
    if (m_userID)
        m_avatars->paintUser(painter, avatar, m_name, *m_userID, 5);
    else
        Avatar::paint(painter, avatar, m_name, false, nullptr, 5);

    const QFont font = Typography::systemFont(16, QFont::DemiBold);
    painter.setFont(font);
    const QFontMetrics metrics(font);
    // Keeps 12 free beside the avatar and 24 at the left edge. An avatar at x 316 leaves 280, so
    // the name's box runs from 24 to 304; a header too narrow for this gets 0 instead of a
    // negative width.
    const int available = std::max(avatar.left() - 12 - 24, 0);
    const QString shown = shownName(metrics, m_name, available);
    // Lifted 8 above the avatar's middle to keep the white text on the cover: with the avatar at y
    // 253 and a line height of 20, the box spans 264 to 284, above the cover's end at 300.
    const QRect name(avatar.left() - 12 - available, avatar.center().y() - metrics.height() / 2 - 8, available,
                     metrics.height());
    // The translucent black copy, one lower, has to go first so that the white name lies on top of
    // it.
    painter.setPen(QColor(0, 0, 0, 77));
    painter.drawText(name.translated(0, 1), Qt::AlignRight | Qt::AlignVCenter, shown);
    painter.setPen(Qt::white);
    painter.drawText(name, Qt::AlignRight | Qt::AlignVCenter, shown);
}

} // namespace tessarin

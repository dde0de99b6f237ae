#include "Tessarin/Moments/MomentsCoverHeader.h"

#include "Tessarin/Contacts/ConversationAvatarSource.h"
#include "Tessarin/Design/Avatar.h"
#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/Typography.h"
#include "Tessarin/Moments/MomentsView.h"

#include <QPainter>

namespace tessarin {

MomentsCoverHeader::MomentsCoverHeader(ConversationAvatarSource* avatars, QWidget* parent)
    : QWidget(parent), m_avatars(avatars)
{
    setFixedHeight(MomentsView::coverHeight + spaceBelow);
    setAccessibleName(tr("默认封面"));
    connect(avatars, &ConversationAvatarSource::changed, this, qOverload<>(&QWidget::update));
}

void MomentsCoverHeader::setProfile(const QString& name, std::optional<UserID> userID)
{
    m_name = name;
    m_userID = userID;
    update();
}

QString MomentsCoverHeader::shownName(const QFontMetrics& metrics, const QString& name, int available)
{
    // Cut against the room itself: the name's whole-point width can fall short of its real one.
    return metrics.elidedText(name, Qt::ElideRight, std::max(available, 0));
}

void MomentsCoverHeader::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), DesignTokens::pageBackground().in(this));
    painter.fillRect(QRect(0, 0, width(), MomentsView::coverHeight), QColor::fromRgbF(0.3f, 0.3f, 0.3f));

    const int avatarSize = 60;
    const QRect avatar(width() - 24 - avatarSize, MomentsView::coverHeight + 13 - avatarSize, avatarSize, avatarSize);
    if (m_userID)
        m_avatars->paintUser(painter, avatar, m_name, *m_userID, 5);
    else
        Avatar::paint(painter, avatar, m_name, false, nullptr, 5);

    const QFont font = Typography::systemFont(16, QFont::DemiBold);
    painter.setFont(font);
    const QFontMetrics metrics(font);
    const int available = std::max(avatar.left() - 12 - 24, 0);
    const QString shown = shownName(metrics, m_name, available);
    const QRect name(avatar.left() - 12 - available, avatar.center().y() - metrics.height() / 2 - 8, available,
                     metrics.height());
    painter.setPen(QColor(0, 0, 0, 77));
    painter.drawText(name.translated(0, 1), Qt::AlignRight | Qt::AlignVCenter, shown);
    painter.setPen(Qt::white);
    painter.drawText(name, Qt::AlignRight | Qt::AlignVCenter, shown);
}

} // namespace tessarin

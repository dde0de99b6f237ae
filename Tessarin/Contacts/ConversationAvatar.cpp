/*
 * Draws one conversation's picture as a fixed-size widget. Painting goes to the widget's own
 * ConversationAvatarSource, whose `changed` signal, like the model's signals for contacts, names
 * and conversations, schedules a repaint. A null model is allowed: the title is then empty and the
 * conversation is not treated as the one with oneself.
 */
#include "Tessarin/Contacts/ConversationAvatar.h"

#include "Tessarin/Contacts/ConversationAvatarSource.h"
#include "Tessarin/Model/AppModel.h"

#include <QPainter>

#include <cmath>

namespace tessarin {

ConversationAvatar::ConversationAvatar(AppModel* model, ProfileAvatarStore* avatarStore, ConversationRecord conversation,
                                       double size, std::optional<double> corner, QWidget* parent)
    : QWidget(parent), m_model(model), m_conversation(std::move(conversation)), m_size(size), m_corner(corner),
      m_source(new ConversationAvatarSource(model, avatarStore, this))
{
    // Rounds up so that a fractional size still fits: 37.5 gives a 38 pixel widget.
    const int side = int(std::ceil(size));
    setFixedSize(side, side);
    connect(m_source, &ConversationAvatarSource::changed, this, qOverload<>(&QWidget::update));
    if (m_model) {
        connect(m_model, &AppModel::contactsChanged, this, qOverload<>(&QWidget::update));
        connect(m_model, &AppModel::directoryNamesChanged, this, qOverload<>(&QWidget::update));
        connect(m_model, &AppModel::conversationsChanged, this, qOverload<>(&QWidget::update));
        connect(m_model, &AppModel::identityChanged, this, &ConversationAvatar::updateAccessibility);
    }
    updateAccessibility();
}

void ConversationAvatar::setConversation(ConversationRecord conversation)
{
    m_conversation = std::move(conversation);
    updateAccessibility();
    update();
}

void ConversationAvatar::updateAccessibility()
{
    const bool self = m_model && m_model->isSelfConversation(m_conversation.convID);
    setAccessibleName(self ? tr("文件传输助手") : QString());
}

void ConversationAvatar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Centres the exact size in the rounded-up widget: 37.5 in 38 pixels starts at 0.25.
    const QRectF box((width() - m_size) / 2, (height() - m_size) / 2, m_size, m_size);
    // Looked up on each paint instead of being stored, so the model's signals need only request an
    // update.
    const bool self = m_model && m_model->isSelfConversation(m_conversation.convID);
    const QString title = m_model ? m_model->conversationTitle(m_conversation.convID) : QString();
    m_source->paint(painter, box, m_conversation, title, self, m_corner);
}

} // namespace tessarin

#pragma once

#include "TessarinStorage/ChatStore/Records/ConversationRecord.h"

#include <QWidget>

#include <optional>

namespace tessarin {

class AppModel;
class ConversationAvatarSource;
class ProfileAvatarStore;

// The picture of a conversation in any list or picker that shows it as a widget. Hidden from
// accessibility except for the assistant's icon.
class ConversationAvatar : public QWidget {
    Q_OBJECT
public:
    // `avatarStore` holds the users' pictures; none: the defaults show.
    ConversationAvatar(AppModel* model, ProfileAvatarStore* avatarStore, ConversationRecord conversation, double size,
                       std::optional<double> corner = std::nullopt, QWidget* parent = nullptr);

    void setConversation(ConversationRecord conversation);
    const ConversationRecord& conversation() const { return m_conversation; }
    ConversationAvatarSource* source() const { return m_source; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void updateAccessibility();

    AppModel* m_model;
    ConversationRecord m_conversation;
    double m_size;
    std::optional<double> m_corner;
    ConversationAvatarSource* m_source;
};

} // namespace tessarin

#pragma once

#include "Tessarin/Chat/Forward/MessageForwarder.h"
#include "Tessarin/Contacts/ForwardTargetWindow.h"

namespace tessarin {

class AppModel;
class ProfileAvatarStore;

// The forward window of messages: "发送" sends the messages to every ticked conversation and
// closes the window; a failure stays on screen under the list, and a retry skips the chats
// already served in full.
class MessageForwardView : public ForwardTargetWindow {
    Q_OBJECT
public:
    MessageForwardView(QList<MessageRecord> messages, AppModel* model, ProfileAvatarStore* avatarStore,
                       MessageForwarder::PartSender sender = {}, QWidget* parent = nullptr);
    ~MessageForwardView() override;

protected:
    void runSend(QSet<ConversationID> pending) override;

private:
    QCoro::Task<void> forward(QSet<ConversationID> targets);

    QList<MessageRecord> m_messages;
    MessageForwarder m_forwarder;
};

// Opens a new, independent forward window for the messages and returns at once.
namespace MessageForwardController {
MessageForwardView* present(const QList<MessageRecord>& messages, AppModel* model, ProfileAvatarStore* avatarStore);
}

} // namespace tessarin

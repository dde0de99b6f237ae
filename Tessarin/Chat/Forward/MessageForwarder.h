#pragma once

#include "Tessarin/Chat/Forward/MessageForwardPart.h"
#include "TessarinStorage/ChatStore/Records/MessageRecord.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QSet>

#include <functional>
#include <optional>

namespace tessarin {

class AppModel;
class AttachmentVault;
class ChatStore;

// Sends copies of stored messages to conversations: their texts as new texts and their
// downloaded attachments as new files or voice messages, every part to one target after the
// other, targets in ascending id order. A retry after a failure skips the targets already
// served in full.
class MessageForwarder {
public:
    using PartSender = std::function<QCoro::Task<void>(MessageForwardPart part, ConversationID target)>;
    using Preparer = std::function<QCoro::Task<QList<MessageForwardPart>>(QList<MessageRecord> messages)>;

    // The production sender goes through the model and its session, the production preparer
    // reads the model's store and vault off the main thread.
    explicit MessageForwarder(AppModel* model, PartSender sender = {}, Preparer prepare = {});

    // The parts of the messages, in send order; throws attachmentUnavailable for an attachment
    // without a local copy and passes store errors on.
    static QList<MessageForwardPart> prepareParts(QList<MessageRecord> messages, const ChatStore& store,
                                                  const AttachmentVault& vault);
    // Sends everything; none on success, else the failure text for the window.
    QCoro::Task<std::optional<QString>> forward(QList<MessageRecord> messages, QSet<ConversationID> targets);

    const QSet<ConversationID>& served() const { return m_served; }

private:
    QCoro::Task<void> sendThroughModel(MessageForwardPart part, ConversationID target);

    QCoro::Task<QList<MessageForwardPart>> prepareFromModel(QList<MessageRecord> messages);

    AppModel* m_model;
    PartSender m_send;
    Preparer m_prepare;
    QSet<ConversationID> m_served;
};

} // namespace tessarin

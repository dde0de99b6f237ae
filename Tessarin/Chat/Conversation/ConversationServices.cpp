/*
 * Gives the conversation page one object through which to reach the app model, the forward and
 * history windows, and file previews. Most calls pass straight to the model and do nothing, or
 * report false or no value, once it is gone. Three separate model and call signals are merged into
 * the single changed signal, after which the page can query the state again.
 */
#include "Tessarin/Chat/Conversation/ConversationServices.h"

#include "Tessarin/Attachments/Preview/ChatAttachmentPreview.h"
#include "Tessarin/Calls/CallCoordinator.h"
#include "Tessarin/Chat/Forward/MessageForwardView.h"
#include "Tessarin/Chat/History/ChatHistoryWindowOpener.h"
#include "Tessarin/Chat/ReadAloud/MessageReadAloud.h"
#include "Tessarin/Model/AppModel.h"
#include "Tessarin/Model/AttachmentPreviewCategory.h"

namespace tessarin {

ConversationServices::ConversationServices(AppModel* model, ProfileAvatarStore* avatarStore,
                                           MessageReadAloud* readAloud, QObject* parent)
    : QObject(parent), m_model(model), m_avatarStore(avatarStore), m_readAloud(readAloud)
{
    // A null model is allowed; no signals are connected then.
    if (model) {
        connect(model, &AppModel::remoteTypingChanged, this, &ConversationServices::changed);
        connect(model, &AppModel::groupStateChanged, this, &ConversationServices::changed);
        connect(&model->calls(), &CallCoordinator::currentChanged, this, &ConversationServices::changed);
    }
}

void ConversationServices::noteComposerEntered(const ConversationID& conversationID)
{
    if (m_model)
        m_model->noteComposerEntered(conversationID);
}

void ConversationServices::composerTextChanged(bool typing, const ConversationID& conversationID)
{
    if (m_model)
        m_model->composerTextChanged(typing, conversationID);
}

void ConversationServices::updateOutgoingTyping(const ConversationID& conversationID)
{
    if (m_model)
        m_model->updateOutgoingTyping(conversationID);
}

void ConversationServices::resetTypingActivation(const ConversationID& conversationID)
{
    if (m_model)
        m_model->clearTypingActivation(conversationID);
}

bool ConversationServices::isPeerTyping(const ConversationID& conversationID) const
{
    return m_model && m_model->isPeerTyping(conversationID);
}

// Three answers: healthy, unhealthy, or no value while there is no model or no group state.
std::optional<bool> ConversationServices::groupIsHealthy() const
{
    if (!m_model || !m_model->groupState())
        return std::nullopt;
    return m_model->groupState()->isHealthy;
}

bool ConversationServices::isCallInProgress() const { return m_model && m_model->isCallInProgress(); }

void ConversationServices::startCall(const UserID& peer)
{
    // Model and peer are parameters, not captures, because the lambda object is gone once this
    // method returns, while the coroutine keeps its own copies of parameters. The caller is not
    // told when the call has started or failed.
    [](QPointer<AppModel> model, UserID peer) -> QCoro::Task<void> {
        if (!model)
            co_return;
        const QCoro::Task<void> starting = model->startCall(peer);
        co_await starting;
    }(m_model, peer);
}

void ConversationServices::forwardMessages(const std::vector<MessageRecord>& messages)
{
    // An empty selection opens no forward window.
    if (m_model && !messages.empty())
        MessageForwardController::present(QList<MessageRecord>(messages.cbegin(), messages.cend()), m_model,
                                          m_avatarStore);
}

void ConversationServices::showHistoryWindow(const ConversationID& conversationID)
{
    if (m_model)
        openChatHistoryWindow(m_model, m_avatarStore, conversationID);
}

// The ids come by value so that they survive suspension of the coroutine; a reference could
// outlive the caller's list.
QCoro::Task<void> ConversationServices::deleteMessages(QList<MessageID> ids)
{
    // The local guarded copy means that nothing after the wait reads this object, which may be
    // gone by then.
    QPointer<AppModel> model = m_model;
    if (!model)
        co_return;
    const QCoro::Task<void> deleting = model->deleteMessages(std::move(ids));
    co_await deleting;
}

// Takes the message by value for the same reason as the ids in deleteMessages().
QCoro::Task<void> ConversationServices::favoriteMessage(MessageRecord message)
{
    QPointer<AppModel> model = m_model;
    if (!model)
        co_return;
    const QCoro::Task<void> saving = model->favoriteMessage(std::move(message));
    co_await saving;
}

MessageReadAloud* ConversationServices::readAloud() { return m_readAloud; }

void ConversationServices::openFilePreview(const BlobID& blob, const QString& fileName, const MessageRecord& message)
{
    // Forwarding may be chosen long after this method returns. The callback therefore captures a
    // guarded model pointer instead of this object, and does nothing once the model is destroyed.
    QPointer<AppModel> model = m_model;
    ChatAttachmentPreview::open(m_model, blob, fileName, message,
                                [model, avatarStore = m_avatarStore](const MessageRecord& forwarded) {
        if (model)
            MessageForwardController::present(QList<MessageRecord>{forwarded}, model, avatarStore);
    });
}

// Decided from the file name alone, so it also works before the file's contents are available.
bool ConversationServices::isVideoFileName(const QString& name)
{
    return attachmentPreviewCategory(name) == AttachmentPreviewCategory::video;
}

} // namespace tessarin

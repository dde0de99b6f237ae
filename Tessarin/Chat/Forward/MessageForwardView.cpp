/*
 * Connects the forward window to the forwarder that does the sending. The base window calls
 * runSend with the chats still to be served, the coroutine awaits the forwarder, and finishRun
 * receives either no value or the failure text.
 */
#include "Tessarin/Chat/Forward/MessageForwardView.h"

namespace tessarin {

MessageForwardView::MessageForwardView(QList<MessageRecord> messages, AppModel* model, ProfileAvatarStore* avatarStore,
                                       MessageForwarder::PartSender sender, QWidget* parent)
    : ForwardTargetWindow(model, avatarStore, parent), m_messages(std::move(messages)), m_forwarder(model, std::move(sender))
{
}

MessageForwardView::~MessageForwardView() = default;

void MessageForwardView::runSend(QSet<ConversationID> pending)
{
    // The task is not awaited: runSend returns once the coroutine suspends, and the result arrives
    // later through finishRun.
    forward(std::move(pending));
}

QCoro::Task<void> MessageForwardView::forward(QSet<ConversationID> targets)
{
    QPointer<MessageForwardView> self(this);
    QCoro::Task<std::optional<QString>> forwarding = m_forwarder.forward(m_messages, targets);
    const std::optional<QString> failure = co_await std::move(forwarding);
    // The window can be destroyed while the send is suspended; the result is then dropped.
    if (self)
        self->finishRun(failure);
}

MessageForwardView* MessageForwardController::present(const QList<MessageRecord>& messages, AppModel* model,
                                                      ProfileAvatarStore* avatarStore)
{
    // No sender is passed, so the forwarder falls back to sending through the model.
    auto* view = new MessageForwardView(messages, model, avatarStore);
    view->showAsWindow();
    return view;
}

} // namespace tessarin

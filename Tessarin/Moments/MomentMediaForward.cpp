/*
 * Runs a batch of attachment sends as one coroutine, started by runSend() with the chats it is
 * handed. sendEach() awaits the send function for one target at a time, reports a success through
 * markSent(), and ends with finishRun(), whose message depends on what pending() still holds. The
 * coroutine can outlive the window, so what it needs across a wait is copied into locals first.
 */
#include "Tessarin/Moments/MomentMediaForward.h"

#include "Tessarin/Media/MediaViewerImageLoader.h"
#include "Tessarin/Model/AppModel.h"

#include <QListView>

namespace tessarin {

MomentMediaForwardView::MomentMediaForwardView(QUrl url, AppModel* model, ProfileAvatarStore* avatarStore,
                                               MediaViewerImageLoader* loader, Send send, QWidget* parent)
    : ForwardTargetWindow(model, avatarStore, parent), m_url(std::move(url)), m_loader(loader), m_sendFile(std::move(send))
{
    list()->setAccessibleName(tr("转发会话列表"));
    // An empty std::function tests false, so a caller's own `send` is kept and just a missing one
    // is replaced.
    if (!m_sendFile) {
        m_sendFile = [model = QPointer<AppModel>(model)](QUrl file, ConversationID to) -> QCoro::Task<bool> {
            if (!model)
                co_return false;
            QCoro::Task<bool> sending = model->sendAttachment(file, to);
            const bool sent = co_await std::move(sending);
            co_return sent;
        };
    }
}

MomentMediaForwardView::~MomentMediaForwardView()
{
    // Only a folder of the viewer's own copies goes; any other file stays.
    if (m_loader)
        m_loader->removeTemporary(m_url);
}

void MomentMediaForwardView::runSend(QSet<ConversationID> pending)
{
    sendEach(std::move(pending));
}

QCoro::Task<void> MomentMediaForwardView::sendEach(QSet<ConversationID> targets)
{
    QPointer<MomentMediaForwardView> self(this);
    // The default send is a coroutine lambda that reads its captures from the closure object. This
    // copy keeps that closure alive until the send is over, even when the window and its
    // `m_sendFile` go first.
    const Send send = m_sendFile;
    const QUrl url = m_url;
    // One chat after the other; a failed send does not stop the run, the model's banner tells why.
    for (const ConversationID& target : targets) {
        QCoro::Task<bool> sending = send(url, target);
        const bool sent = co_await std::move(sending);
        // A window closed during the wait ends the run here, before a member is touched; the chats
        // not yet reached get nothing.
        if (!self)
            co_return;
        if (sent)
            self->markSent(target);
    }
    const bool allServed = self->pending().isEmpty();
    self->finishRun(allServed ? std::nullopt
                              : std::optional(tr("部分发送失败，请重试。已成功发送的聊天不会重复发送。")));
}

MomentMediaForwardView* MomentMediaForwardController::present(const QUrl& url, AppModel* model,
                                                              ProfileAvatarStore* avatarStore,
                                                              MediaViewerImageLoader* loader)
{
    auto* view = new MomentMediaForwardView(url, model, avatarStore, loader);
    view->showAsWindow();
    return view;
}

} // namespace tessarin

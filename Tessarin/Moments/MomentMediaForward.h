#pragma once

#include "Tessarin/Contacts/ForwardTargetWindow.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QUrl>

#include <functional>

namespace tessarin {

class AppModel;
class MediaViewerImageLoader;
class ProfileAvatarStore;

// Sends one image or video of a post to several chats: each ticked chat in turn gets the file
// as an attachment, and a chat once served is marked "已发送" and locked, so a retry after a
// failure goes only to the rest. Closing the window removes the file when it is a viewer's
// temporary copy.
class MomentMediaForwardView : public ForwardTargetWindow {
    Q_OBJECT
public:
    // Sends the file to one chat: true once it went.
    using Send = std::function<QCoro::Task<bool>(QUrl url, ConversationID to)>;

    // `send` empty: the model's sendAttachment. `loader` removes the viewer's copy on close.
    MomentMediaForwardView(QUrl url, AppModel* model, ProfileAvatarStore* avatarStore, MediaViewerImageLoader* loader,
                           Send send = {}, QWidget* parent = nullptr);
    ~MomentMediaForwardView() override;

    const QUrl& url() const { return m_url; }

protected:
    void runSend(QSet<ConversationID> pending) override;

private:
    QCoro::Task<void> sendEach(QSet<ConversationID> targets);

    QUrl m_url;
    QPointer<MediaViewerImageLoader> m_loader;
    Send m_sendFile;
};

// Opens a new, independent forwarding window for the file and returns at once.
namespace MomentMediaForwardController {
MomentMediaForwardView* present(const QUrl& url, AppModel* model, ProfileAvatarStore* avatarStore,
                                MediaViewerImageLoader* loader);
}

} // namespace tessarin

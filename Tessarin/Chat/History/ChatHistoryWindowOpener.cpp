#include "Tessarin/Chat/History/ChatHistoryWindowOpener.h"

#include "Tessarin/Chat/History/ChatHistoryWindow.h"
#include "Tessarin/Chat/History/ChatHistoryWindows.h"
#include "Tessarin/Model/AppModel.h"

#include <QApplication>

namespace tessarin {

void openChatHistoryWindow(AppModel* model, ProfileAvatarStore* avatarStore, const ConversationID& conversationID)
{
    if (!model)
        return;
    // The model's table of history windows lives and dies with the model.
    auto* windows = model->findChild<ChatHistoryWindows*>(QString(), Qt::FindDirectChildrenOnly);
    if (!windows) {
        windows = new ChatHistoryWindows(
            [avatarStore](AppModel& owner, ConversationID conversation, ChatHistoryWindowController::Locate onLocate) {
                auto* content = new ChatHistoryWindow(&owner, avatarStore, conversation, std::move(onLocate));
                content->start();
                return static_cast<QWidget*>(content);
            },
            [] { return QApplication::activeWindow(); }, model);
        // Signed out: the account's messages do not stay on screen.
        QObject::connect(model, &AppModel::identityChanged, windows, [model, windows] {
            if (!model->identity())
                windows->closeAll();
        });
    }
    windows->open(*model, conversationID);
}

} // namespace tessarin

#include "tools/screenshot-tour/HistoryWindowTour.h"
#include "tools/screenshot-tour/TourWait.h"
#include "tools/screenshot-tour/TourWindowFrame.h"

#include "Tessarin/Chat/History/ChatHistoryWindow.h"
#include "Tessarin/Chat/History/ChatHistoryWindowOpener.h"
#include "Tessarin/Chat/History/ChatHistoryWindows.h"
#include "Tessarin/Model/AppModel.h"
#include "TessarinStorage/ChatStore/ChatStore.h"
#include "Tessarin/App/AppPreferences.h"

#include <QCoreApplication>

namespace tessarin {

namespace {

// The contact's remark, as the model's contacts show it.
void setNote(AppModel* model, const UserID& peer, const std::optional<QString>& note)
{
    model->store().setContactNote(peer, note);
    bool reloaded = false;
    [](AppModel* m, bool* done) -> QCoro::Task<void> {
        co_await m->reloadContacts();
        *done = true;
    }(model, &reloaded);
    tourWaitUntil([&] { return reloaded; });
}

} // namespace

void shootHistoryWindow(const TourShot& shoot, AppModel* model, AppPreferences* preferences)
{
    std::optional<ConversationRecord> direct;
    for (const ConversationRecord& conversation : model->conversations()) {
        if (conversation.kind == ConversationKind::direct && conversation.peerUserID
            && !model->isSelfConversation(conversation.convID)) {
            direct = conversation;
            break;
        }
    }
    if (!direct)
        return;
    const UserID peer = *direct->peerUserID;
    const QString zhang = QString::fromUtf8("张三");
    setNote(model, peer, zhang);

    const auto shootOpened = [&](const QString& name) {
        openChatHistoryWindow(model, direct->convID);
        auto* windows = model->findChild<ChatHistoryWindows*>(QString(), Qt::FindDirectChildrenOnly);
        ChatHistoryWindowController* controller = windows ? windows->controller(*model, direct->convID) : nullptr;
        if (!controller)
            return;
        QWidget* window = controller->window();
        auto* content = window->findChild<ChatHistoryWindow*>();
        tourWaitUntil([&] { return content && !content->isLoading(); });
        // The rows are laid out by posted events after the page arrives.
        for (int i = 0; i < 30; ++i)
            QCoreApplication::processEvents();
        shootFramedWindow(shoot, name, window);
        window->close();
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    };
    shootOpened(QStringLiteral("history-window-01-direct"));
    if (preferences) {
        preferences->update([](AppPreferenceValues& v) { v.appearance = AppAppearance::dark; });
        shootOpened(QStringLiteral("history-window-02-direct-dark"));
        preferences->update([](AppPreferenceValues& v) { v.appearance = AppAppearance::system; });
    }
    // A remark far longer than the title band.
    setNote(model, peer, QString::fromUtf8("张三（大学同学，住在城东，周末常一起爬山的那位，电话在通讯录里）").repeated(3));
    shootOpened(QStringLiteral("history-window-03-long-title"));
    setNote(model, peer, std::nullopt);
}

} // namespace tessarin

#include "tools/screenshot-tour/AppearanceSwitchTour.h"
#include "tools/screenshot-tour/TourWait.h"

#include "Tessarin/App/AppPreferences.h"
#include "Tessarin/Chat/Conversation/ChatView.h"
#include "Tessarin/Model/AppModel.h"

#include <QWidget>

#include <algorithm>

namespace tessarin {

void shootAppearanceSwitch(const TourShot& shoot, QWidget* window, AppModel* model, AppPreferences* preferences)
{
    const auto& conversations = model->conversations();
    const auto group = std::find_if(conversations.cbegin(), conversations.cend(),
                                    [](const ConversationRecord& r) { return r.kind == ConversationKind::group; });
    if (group == conversations.cend())
        return;
    const ConversationID id = group->convID;
    const std::optional<ConversationID> previous = model->selectedConversation();
    model->setSelectedConversation(id);
    tourWaitUntil([&] { return !model->isLoadingMessagePage() && window->findChild<ChatView*>(); });
    ChatView* view = window->findChild<ChatView*>();
    if (!view)
        return;
    if (!view->state().showingChatInfo)
        view->toggleChatInfo();
    tourWaitUntil([&] { return model->groupState().has_value(); });
    model->setBanner(std::nullopt); // nothing over the header
    auto appearance = [&](AppAppearance value) {
        preferences->update([value](AppPreferenceValues& v) { v.appearance = value; });
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    shoot(QStringLiteral("appearance-01-group-open-light"), window);
    appearance(AppAppearance::dark);
    shoot(QStringLiteral("appearance-02-switched-to-dark"), window);
    appearance(AppAppearance::light);
    shoot(QStringLiteral("appearance-03-switched-back-to-light"), window);
    appearance(AppAppearance::system);
    view->toggleChatInfo();
    model->setSelectedConversation(previous);
}

} // namespace tessarin

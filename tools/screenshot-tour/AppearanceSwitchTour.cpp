/*
 * Takes the first group and the first direct conversation and shoots each with its info panel open
 * in light, in dark, and in light again. The appearance changes through the preferences, as a
 * user's choice would, while the same chat view stays open. The conversation selected beforehand
 * is put back at the end.
 */
#include "tools/screenshot-tour/AppearanceSwitchTour.h"
#include "tools/screenshot-tour/TourWait.h"

#include "Tessarin/Chat/Conversation/ChatView.h"
#include "Tessarin/Model/AppModel.h"
#include "Tessarin/Preferences/AppPreferences.h"

#include <QWidget>

#include <algorithm>

namespace tessarin {

namespace {

// The chat's info panel open through light → dark → light, each shot named with `name`.
void shootPanelThroughSwitches(const TourShot& shoot, QWidget* window, AppModel* model, AppPreferences* preferences,
                               ConversationID id, bool group, const QString& name)
{
    model->setSelectedConversation(id);
    // Selecting loads the messages later, so the view is looked up once loading has ended.
    tourWaitUntil([&] { return !model->isLoadingMessagePage() && window->findChild<ChatView*>(); });
    ChatView* view = window->findChild<ChatView*>();
    if (!view)
        return;
    // The call toggles, so an already open panel must be left alone or it would close.
    if (!view->state().showingChatInfo)
        view->toggleChatInfo();
    if (group)
        tourWaitUntil([&] { return model->groupState().has_value(); });
    model->setBanner(std::nullopt); // nothing over the header
    auto appearance = [&](AppAppearance value) {
        preferences->update([value](AppPreferenceValues& v) { v.appearance = value; });
        QCoreApplication::processEvents();
        // processEvents() does not carry out deleteLater() requests, so they are sent here;
        // widgets replaced by the switch are gone before the shot.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    shoot(QStringLiteral("appearance-%1-01-open-light").arg(name), window);
    appearance(AppAppearance::dark);
    shoot(QStringLiteral("appearance-%1-02-switched-to-dark").arg(name), window);
    appearance(AppAppearance::light);
    shoot(QStringLiteral("appearance-%1-03-switched-back-to-light").arg(name), window);
    appearance(AppAppearance::system);
    // Closes the panel again.
    view->toggleChatInfo();
}

} // namespace

void shootAppearanceSwitch(const TourShot& shoot, QWidget* window, AppModel* model, AppPreferences* preferences)
{
    // A copy, so the iterator found below stays valid while the model changes during the shots.
    const auto conversations = model->conversations();
    const std::optional<ConversationID> previous = model->selectedConversation();
    for (const auto& [kind, name] : {std::pair{ConversationKind::group, QStringLiteral("group")},
                                     std::pair{ConversationKind::direct, QStringLiteral("direct")}}) {
        const auto found = std::find_if(conversations.cbegin(), conversations.cend(),
                                        [kind = kind](const ConversationRecord& r) { return r.kind == kind; });
        if (found != conversations.cend())
            shootPanelThroughSwitches(shoot, window, model, preferences, found->convID, kind == ConversationKind::group, name);
    }
    // Also restores an empty selection.
    model->setSelectedConversation(previous);
}

} // namespace tessarin

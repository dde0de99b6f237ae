/*
 * Gives the parts of a conversation page one shared record to read and change, and returns
 * keyboard focus to the composer by setting a state flag and then rendering.
 */
#include "Tessarin/Chat/Conversation/ChatPageContext.h"

#include "Tessarin/Chat/Conversation/ConversationServices.h"
#include "Tessarin/Design/CachedSectionView.h"

#include <QWidget>

namespace tessarin {

ChatPageContext::ChatPageContext(QWidget* pageWidget, AppModel* appModel, ConversationServices* conversationServices,
                                 ConversationID conversation, ChatViewEnvironment given)
    : page(pageWidget), model(appModel), services(conversationServices), conversationID(conversation),
      environment(std::move(given))
{
}

// With no activity object in the environment, the page counts as active.
bool ChatPageContext::isActive() const { return !environment.activity || environment.activity->isActive; }

void ChatPageContext::sheetEnded()
{
    if (!isActive())
        return;
    state.composerFocused = true;
    render();
}

} // namespace tessarin

#pragma once

#include "Tessarin/Chat/Conversation/ChatViewEnvironment.h"
#include "Tessarin/Chat/Conversation/ChatViewState.h"
#include "TessarinCore/Identifiers/TypedID.h"

#include <QPointer>

#include <functional>

class QWidget;

namespace tessarin {

class AppModel;
class ConversationServices;

// What the parts of one conversation page share: the page, the model and services it calls,
// what it was given and its state. Every change a part makes ends with the page's render.
struct ChatPageContext {
    ChatPageContext(QWidget* page, AppModel* model, ConversationServices* services, ConversationID conversationID,
                    ChatViewEnvironment environment);

    QWidget* page; // the parent of the page's dialogs
    AppModel* model;
    QPointer<ConversationServices> services;
    ConversationID conversationID;
    ChatViewEnvironment environment;
    ChatViewState state;
    std::function<void()> render;

    bool isActive() const;
    // A sheet over the page closed: the composer takes the focus back.
    void sheetEnded();
};

} // namespace tessarin

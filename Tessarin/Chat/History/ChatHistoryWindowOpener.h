#pragma once

#include "TessarinCore/Identifiers/TypedID.h"

namespace tessarin {

class AppModel;

// Opens the history window of a conversation, or brings its open one forward: at most one per
// model and conversation. A located message is shown through the model in the main window.
void openChatHistoryWindow(AppModel* model, const ConversationID& conversationID);

} // namespace tessarin

#pragma once

#include "TessarinCore/Identifiers/TypedID.h"

namespace tessarin {

class AppModel;
class ProfileAvatarStore;

// Opens the history window of a conversation, or brings its open one forward: at most one per
// model and conversation. A located message is shown through the model in the main window.
// The rows' avatars come from `avatarStore`.
void openChatHistoryWindow(AppModel* model, ProfileAvatarStore* avatarStore, const ConversationID& conversationID);

} // namespace tessarin

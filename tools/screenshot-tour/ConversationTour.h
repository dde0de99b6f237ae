#pragma once

#include "tools/screenshot-tour/AccountTour.h"
#include "TessarinStorage/ChatStore/Records/ConversationRecord.h"

#include <optional>

namespace tessarin {

// The conversation page in its states: a direct chat, a group with the mention picker,
// selection mode, the drop highlight, the information panel inline and as a drawer, the
// safety-number warning and the compact layout.
void shootConversationScreens(const TourShot& shoot, AppModel* model);

// The direct conversation whose title is `name`, if the model lists one.
std::optional<ConversationRecord> tourDirectConversation(AppModel* model, const QString& name);

} // namespace tessarin

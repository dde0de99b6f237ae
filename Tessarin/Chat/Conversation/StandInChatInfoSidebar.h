#pragma once

// Stand-in for the chat information side panel of the timeline pieces.

#include "TessarinCore/Identifiers/TypedID.h"

#include <QWidget>

#include <functional>

namespace tessarin {

class AppModel;

class ChatInfoSidebar : public QWidget {
    Q_OBJECT
public:
    ChatInfoSidebar(AppModel* model, ConversationID conversationID, std::function<void()> onFindMessages,
                    std::function<void()> onAddMembers, std::function<void()> onClearHistory, QWidget* parent = nullptr);
};

} // namespace tessarin

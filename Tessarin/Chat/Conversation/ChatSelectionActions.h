/*
 * Declares the object behind the batch actions and delete confirmations, which keeps no message
 * list of its own and asks the selection each time.
 */
#pragma once

#include "TessarinStorage/ChatStore/Records/MessageRecord.h"

#include <QObject>

#include <vector>

namespace tessarin {

class ChatPresentations;
class MacMessageSelection;
struct ChatPageContext;

// Selection mode of the conversation page: the batch actions and the delete confirmations.
class ChatSelectionActions : public QObject {
    Q_OBJECT
public:
    ChatSelectionActions(ChatPageContext& page, MacMessageSelection* selection, ChatPresentations* presentations,
                         QObject* parent = nullptr);

    std::vector<MessageRecord> selectedMessages() const;
    void forwardSelection();
    void copySelection();
    void favoriteSelection();
    void requestBatchDelete();
    void presentSelectionExports();
    void deleteSelectedMessages();
    void requestDelete(const MessageRecord& message);
    // Does nothing unless requestDelete() has left a target in the page state.
    void confirmDelete();

private:
    // Held by reference, so the page context must outlive this object.
    ChatPageContext& m_page;
    // Used without null checks, like the presentations below, so both must be valid whenever an
    // action runs.
    MacMessageSelection* m_selection;
    ChatPresentations* m_presentations;
};

} // namespace tessarin

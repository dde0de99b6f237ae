/*
 * Maps each pair of model address and conversation to one controller, so that opening the same
 * pair again brings the existing window forward. An entry is added in open() and removed when its
 * controller emits closed(), which is also how closeAll() empties the table.
 */
#include "Tessarin/Chat/History/ChatHistoryWindows.h"

namespace tessarin {

ChatHistoryWindows::ChatHistoryWindows(ChatHistoryWindowController::ViewFactory makeView, SourceWindow sourceWindow,
                                       QObject* parent)
    : QObject(parent)
    , m_makeView(std::move(makeView))
    , m_sourceWindow(std::move(sourceWindow))
{
}

ChatHistoryWindows::~ChatHistoryWindows() = default;

ChatHistoryWindows::Key ChatHistoryWindows::keyOf(const AppModel& model, const ConversationID& conversationID)
{
    Key key;
    key.model = reinterpret_cast<quintptr>(&model);
    key.conversation = conversationID;
    return key;
}

ChatHistoryWindowController* ChatHistoryWindows::controller(const AppModel& model,
                                                             const ConversationID& conversationID) const
{
    return m_open.value(keyOf(model, conversationID), nullptr);
}

void ChatHistoryWindows::open(AppModel& model, const ConversationID& conversationID)
{
    const Key key = keyOf(model, conversationID);
    ChatHistoryWindowController* controller = m_open.value(key, nullptr);
    if (!controller) {
        // Asked only for a new controller; an existing one keeps the source window it was created
        // with.
        QWidget* source = m_sourceWindow ? m_sourceWindow() : nullptr;
        controller = new ChatHistoryWindowController(model, conversationID, source, m_makeView, this);
        m_open.insert(key, controller);
        connect(controller, &ChatHistoryWindowController::closed, this, [this, key] {
            // take() yields null if the key is already gone, so a repeated signal does nothing.
            // Deletion is deferred because the signal comes from inside the controller's own event
            // filter.
            if (ChatHistoryWindowController* closing = m_open.take(key))
                closing->deleteLater();
        });
    }
    controller->showWindow();
}

void ChatHistoryWindows::closeAll()
{
    // Each close takes its window out of the table.
    const QList<ChatHistoryWindowController*> open = m_open.values();
    // Closing changes m_open during the loop, hence the copied list: with three windows it still
    // visits three while the table shrinks to none.
    for (ChatHistoryWindowController* controller : open)
        controller->window()->close();
}

} // namespace tessarin

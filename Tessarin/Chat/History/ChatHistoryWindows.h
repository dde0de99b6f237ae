#pragma once

#include "Tessarin/Chat/History/ChatHistoryWindowController.h"

#include <QHash>

#include <functional>
#include <memory>

namespace tessarin {

// The open history windows of the application: at most one per model and conversation. A
// second request raises the open window as it is; closing a window forgets it.
class ChatHistoryWindows : public QObject {
    Q_OBJECT
public:
    // The main window at the moment a history window opens.
    using SourceWindow = std::function<QWidget*()>;

    ChatHistoryWindows(ChatHistoryWindowController::ViewFactory makeView, SourceWindow sourceWindow,
                       QObject* parent = nullptr);
    ~ChatHistoryWindows() override;

    void open(AppModel& model, const ConversationID& conversationID);
    // The open window for that key, if any.
    ChatHistoryWindowController* controller(const AppModel& model, const ConversationID& conversationID) const;
    qsizetype count() const { return m_open.size(); }
    // Closes every open window, as the user would.
    void closeAll();

private:
    // The model's identity only: the key neither keeps the model alive nor reaches it.
    struct Key {
        quintptr model = 0;
        ConversationID conversation;
        friend bool operator==(const Key&, const Key&) = default;
        friend size_t qHash(const Key& key, size_t seed = 0) { return qHashMulti(seed, key.model, key.conversation); }
    };
    static Key keyOf(const AppModel& model, const ConversationID& conversationID);

    ChatHistoryWindowController::ViewFactory m_makeView;
    SourceWindow m_sourceWindow;
    QHash<Key, ChatHistoryWindowController*> m_open; // owned, children of this object
};

} // namespace tessarin

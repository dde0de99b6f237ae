#pragma once

#include "TessarinCore/Identifiers/TypedID.h"
#include "TessarinStorage/ChatStore/Records/MessageRecord.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

namespace tessarin {

class AppModel;

// One conversation's history in a window of its own beside the main window. The window hosts
// the history view; when the user picks a message there, the main window goes to it. Created
// only by ChatHistoryWindows, which keeps one per model and conversation.
class ChatHistoryWindowController : public QObject {
    Q_OBJECT
public:
    // Picks a found message: true when the main window now shows it.
    using Locate = std::function<QCoro::Task<bool>(MessageRecord)>;
    // The history view for a model's conversation.
    using ViewFactory = std::function<QWidget*(AppModel& model, ConversationID conversationID, Locate onLocate)>;

    static constexpr QSize initialSize{560, 660};
    static constexpr QSize minimumSize{440, 420};

    // The title is taken once: a later rename shows when the window is opened again.
    ChatHistoryWindowController(AppModel& model, ConversationID conversationID, QWidget* sourceWindow,
                                const ViewFactory& makeView, QObject* parent = nullptr);
    ~ChatHistoryWindowController() override;

    QWidget* window() const { return m_window.get(); }
    // Shows the window and brings it to the front.
    void showWindow();
    // The locate callback handed to the view.
    QCoro::Task<bool> locate(MessageRecord message);

Q_SIGNALS:
    // The user closed the window.
    void closed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<AppModel> m_model;
    QPointer<QWidget> m_sourceWindow;
    std::unique_ptr<QWidget> m_window;
};

} // namespace tessarin

#include "Tessarin/Chat/History/ChatHistoryWindowOpener.h"

#include "Tessarin/Chat/History/ChatHistoryWindow.h"
#include "Tessarin/Model/AppModel.h"

#include <QApplication>
#include <QHash>
#include <QPointer>

namespace tessarin {

namespace {

QCoro::Task<bool> locateInMainWindow(QPointer<AppModel> model, QPointer<QWidget> source, MessageRecord record)
{
    if (!model)
        co_return false;
    const bool found = co_await model->locateMessage(record);
    if (found && source) {
        source->raise();
        source->activateWindow();
    }
    co_return found;
}

} // namespace

void openChatHistoryWindow(AppModel* model, const ConversationID& conversationID)
{
    // Owned by the windows themselves (deleted on close); the table only finds them again.
    static QHash<std::pair<const AppModel*, ConversationID>, QPointer<QWidget>> open;
    const auto key = std::pair<const AppModel*, ConversationID>(model, conversationID);
    if (QWidget* existing = open.value(key)) {
        existing->show();
        existing->raise();
        existing->activateWindow();
        return;
    }
    QPointer<AppModel> guarded(model);
    QPointer<QWidget> source(QApplication::activeWindow());
    auto* content = new ChatHistoryWindow(model, conversationID, [guarded, source](MessageRecord record) {
        return locateInMainWindow(guarded, source, std::move(record));
    });
    QWidget* window = ChatHistoryWindow::makeWindow(content, model->conversationTitle(conversationID));
    open.insert(key, window);
    window->show();
    window->raise();
    window->activateWindow();
    content->start();
}

} // namespace tessarin

/*
 * Hosts a history view in its own top-level window and carries a message picked there back to the
 * window it was opened from. The view's callback leads to locate(), which asks the model to show
 * the message and raises the source window only if that succeeded. The model and source window are
 * held by guarded pointers, so either may go first. An event filter turns the window's close event
 * into closed().
 */
#include "Tessarin/Chat/History/ChatHistoryWindowController.h"

#include "Tessarin/Design/WindowPlacement.h"
#include "Tessarin/Model/AppModel.h"
#include "TessarinCore/Text/IsolatedText.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QVBoxLayout>

namespace tessarin {

ChatHistoryWindowController::ChatHistoryWindowController(AppModel& model, ConversationID conversationID,
                                                         QWidget* sourceWindow, const ViewFactory& makeView,
                                                         QObject* parent)
    : QObject(parent)
    , m_model(&model)
    , m_sourceWindow(sourceWindow)
    , m_window(std::make_unique<QWidget>(nullptr, Qt::Window))
{
    m_window->setWindowTitle(QCoreApplication::translate("tessarin::ChatHistoryWindow", "与“%1”的聊天记录")
                                 .arg(isolated(model.conversationTitle(conversationID))));
    m_window->resize(initialSize);
    m_window->setMinimumSize(minimumSize);
    auto* layout = new QVBoxLayout(m_window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    // The view holds the controller only through this guarded callback.
    QPointer<ChatHistoryWindowController> self(this);
    Locate onLocate = [self](MessageRecord message) -> QCoro::Task<bool> {
        if (!self)
            co_return false;
        // The capture lives in the closure, not in the coroutine's frame, so self is read before
        // the first suspension and not after it.
        const QCoro::Task<bool> locating = self->locate(std::move(message));
        const bool shown = co_await locating;
        co_return shown;
    };
    if (QWidget* view = makeView(model, conversationID, std::move(onLocate)))
        layout->addWidget(view);
    placeWindow(m_window.get(), m_sourceWindow);
    m_window->installEventFilter(this);
}

ChatHistoryWindowController::~ChatHistoryWindowController() = default;

void ChatHistoryWindowController::showWindow()
{
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

QCoro::Task<bool> ChatHistoryWindowController::locate(MessageRecord message)
{
    QPointer<AppModel> model = m_model;
    if (!model)
        co_return false;
    // The controller can be deleted while the model works, so after the await members are reached
    // only through this guard.
    QPointer<ChatHistoryWindowController> self(this);
    const QCoro::Task<bool> locating = model->locateMessage(std::move(message));
    const bool shown = co_await locating;
    if (!shown)
        co_return false;
    // Raising another window is best effort on Linux desktops; the history window stays open.
    if (self && self->m_sourceWindow) {
        self->m_sourceWindow->raise();
        self->m_sourceWindow->activateWindow();
    }
    // Still true when the controller or source window has gone, because the result tells whether
    // the message was shown, not whether a window was raised.
    co_return true;
}

bool ChatHistoryWindowController::eventFilter(QObject* watched, QEvent* event)
{
    // The filter runs before the window handles the event, so receivers of closed() must not
    // delete the controller directly.
    if (watched == m_window.get() && event->type() == QEvent::Close)
        Q_EMIT closed();
    return QObject::eventFilter(watched, event);
}

} // namespace tessarin

#include "tools/screenshot-tour/HistoryWindowTour.h"
#include "tools/screenshot-tour/TourWait.h"

#include "Tessarin/Chat/History/ChatHistoryWindow.h"
#include "Tessarin/Chat/History/ChatHistoryWindowOpener.h"
#include "Tessarin/Chat/History/ChatHistoryWindows.h"
#include "Tessarin/Model/AppModel.h"
#include "TessarinStorage/ChatStore/ChatStore.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPainter>

namespace tessarin {

namespace {

// The contact's remark, as the model's contacts show it.
void setNote(AppModel* model, const UserID& peer, const std::optional<QString>& note)
{
    model->store().setContactNote(peer, note);
    bool reloaded = false;
    [](AppModel* m, bool* done) -> QCoro::Task<void> {
        co_await m->reloadContacts();
        *done = true;
    }(model, &reloaded);
    tourWaitUntil([&] { return reloaded; });
}

} // namespace

void shootHistoryWindow(const TourShot& shoot, AppModel* model)
{
    std::optional<ConversationRecord> direct;
    for (const ConversationRecord& conversation : model->conversations()) {
        if (conversation.kind == ConversationKind::direct && conversation.peerUserID
            && !model->isSelfConversation(conversation.convID)) {
            direct = conversation;
            break;
        }
    }
    if (!direct)
        return;
    const UserID peer = *direct->peerUserID;
    const QString zhang = QString::fromUtf8("张三");
    setNote(model, peer, zhang);

    openChatHistoryWindow(model, direct->convID);
    auto* windows = model->findChild<ChatHistoryWindows*>(QString(), Qt::FindDirectChildrenOnly);
    ChatHistoryWindowController* controller = windows ? windows->controller(*model, direct->convID) : nullptr;
    if (controller) {
        QWidget* window = controller->window();
        auto* content = window->findChild<ChatHistoryWindow*>();
        tourWaitUntil([&] { return content && !content->isLoading(); });
        // The rows are laid out by posted events after the page arrives.
        for (int i = 0; i < 30; ++i)
            QCoreApplication::processEvents();
        // The window under a strip that shows its title, as a title bar would.
        QImage body = window->grab().toImage();
        QImage framed(body.width(), body.height() + 28, QImage::Format_ARGB32_Premultiplied);
        framed.fill(window->palette().color(QPalette::Window).darker(108));
        QPainter painter(&framed);
        painter.setPen(window->palette().color(QPalette::WindowText));
        painter.drawText(QRect(0, 0, body.width(), 28), Qt::AlignCenter, window->windowTitle());
        painter.drawImage(0, 28, body);
        painter.end();
        QLabel shot;
        shot.setPixmap(QPixmap::fromImage(framed));
        shot.resize(framed.size());
        shot.show();
        shoot(QStringLiteral("history-window-01-direct"), &shot);
        window->close();
    }
    setNote(model, peer, std::nullopt);
}

} // namespace tessarin

/*
 * Shoots the chat history window of the first direct conversation with another person: as the
 * application opens it, with long texts scrolled into view, and with a remark too long for the
 * title. The first and last kind go through the opener and the model's own contacts, so the remark
 * is stored and reloaded beforehand. The long texts use a window built here with a page source of
 * its own, which leaves the store's messages alone. Remark and appearance are shared state, so
 * each is put back after use.
 */
#include "tools/screenshot-tour/HistoryWindowTour.h"
#include "tools/screenshot-tour/TourWait.h"
#include "tools/screenshot-tour/TourWindowFrame.h"

#include "Tessarin/Chat/History/ChatHistoryRow.h"
#include "Tessarin/Chat/History/ChatHistoryWindow.h"
#include "Tessarin/Chat/History/ChatHistoryWindowOpener.h"
#include "Tessarin/Chat/History/ChatHistoryWindows.h"
#include "Tessarin/Model/AppModel.h"
#include "Tessarin/Preferences/AppPreferences.h"
#include "TessarinStorage/ChatStore/ChatStore.h"

#include <QCoreApplication>
#include <QScrollArea>
#include <QScrollBar>

namespace tessarin {

namespace {

// The contact's remark, as the model's contacts show it.
void setNote(AppModel* model, const UserID& peer, const std::optional<QString>& note)
{
    // The store is written first, because the reload is what brings the change into the model's
    // contacts. An empty optional takes the remark away again.
    model->store().setContactNote(peer, note);
    bool reloaded = false;
    // The lambda captures nothing and gets its pointers as arguments, since arguments are kept
    // with the coroutine while captures would go with the temporary lambda at the end of this
    // statement.
    [](AppModel* m, bool* done) -> QCoro::Task<void> {
        co_await m->reloadContacts();
        *done = true;
    }(model, &reloaded);
    tourWaitUntil([&] { return reloaded; });
}

// Long texts from both sides, some running over many lines.
std::vector<MessageRecord> longTexts(const ConversationID& conversation, const UserID& peer, const UserID& me)
{
    const QString sentences[] = {QString::fromUtf8("下周的评审挪到了周三下午，会议室还是原来那间，"),
                                 QString::fromUtf8("文档的最新版本已经放到共享盘里，请在周二之前看完并留下意见。"),
                                 QStringLiteral("release notes v2.4 "),
                                 QString::fromUtf8("测试环境的数据库周末会迁移，期间服务可能中断两个小时左右。\n")};
    std::vector<MessageRecord> out;
    for (int i = 0; i < 40; ++i) {
        MessageRecord m;
        m.msgID = MessageID::random();
        m.convID = conversation;
        m.senderUserID = i % 2 ? me : peer;
        // Each message is one hour older than the one before, so the list runs from newest to
        // oldest.
        m.sentAt = 1'766'000'000'000 - qint64(i) * 3'600'000;
        m.kind = QStringLiteral("text");
        QString text;
        // The target length varies from row to row: 60 for i = 0, 457 for i = 1, 1648 for i = 4
        // and, after the wrap at 1700, 345 for i = 5. Whole sentences are added until it is
        // reached, so a text may run past it. Starting at n = i gives neighbouring rows different
        // openings.
        for (int n = i; text.size() < 60 + (i * 397) % 1'700; ++n)
            text += sentences[n % 4];
        m.body = text;
        out.push_back(std::move(m));
    }
    return out;
}

} // namespace

void shootHistoryWindow(const TourShot& shoot, AppModel* model, AppPreferences* preferences)
{
    std::optional<ConversationRecord> direct;
    // Takes the first match and skips the user's conversation with themselves; without a match
    // there are no shots at all.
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

    const auto shootOpened = [&](const QString& name) {
        openChatHistoryWindow(model, nullptr, direct->convID);
        // The opener returns nothing used here, so the window is found through the collection that
        // is a direct child of the model.
        auto* windows = model->findChild<ChatHistoryWindows*>(QString(), Qt::FindDirectChildrenOnly);
        ChatHistoryWindowController* controller = windows ? windows->controller(*model, direct->convID) : nullptr;
        if (!controller)
            return;
        QWidget* window = controller->window();
        auto* content = window->findChild<ChatHistoryWindow*>();
        tourWaitUntil([&] { return content && !content->isLoading(); });
        // The rows are laid out by posted events after the page arrives.
        for (int i = 0; i < 30; ++i)
            QCoreApplication::processEvents();
        shootFramedWindow(shoot, name, window);
        window->close();
        // Lets the closing be handled before the same conversation is opened again.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    };
    shootOpened(QStringLiteral("history-window-01-direct"));
    // Without preferences the appearance cannot be switched, so the dark shots are left out.
    if (preferences) {
        preferences->update([](AppPreferenceValues& v) { v.appearance = AppAppearance::dark; });
        shootOpened(QStringLiteral("history-window-02-direct-dark"));
        preferences->update([](AppPreferenceValues& v) { v.appearance = AppAppearance::system; });
    }
    // A page of long texts scrolled into it: each row shown is as tall as its text.
    const std::vector<MessageRecord> texts = longTexts(direct->convID, peer, model->identity()->userID);
    const auto shootLongTexts = [&](const QString& name) {
        ChatHistoryWindow content(model, nullptr, direct->convID, [](MessageRecord) -> QCoro::Task<bool> { co_return false; });
        // Answers every request with the same forty messages, whatever page is asked for. It is
        // set before the start below, so the first load already uses it. The texts are const
        // inside the lambda, and each call returns a copy.
        content.setPageSource([texts](ChatHistoryPageRequest) -> QCoro::Task<std::vector<MessageRecord>> {
            co_return std::vector<MessageRecord>(texts);
        });
        content.setWindowTitle(QString::fromUtf8("与“张三”的聊天记录"));
        content.resize(560, 660);
        content.show();
        content.start();
        tourWaitUntil([&] { return !content.isLoading(); });
        // The tenth row a little below the top, so that a row's head shows.
        auto* scroll = content.findChild<QScrollArea*>();
        const QList<ChatHistoryRow*> rows = content.rows();
        // The row's top is measured within the scrolled widget and 160 is taken off, so a row at
        // 4000 scrolls to 3840 and shows 160 pixels below the top. The size check protects the
        // index when fewer rows were loaded.
        if (scroll && rows.size() > 10)
            scroll->verticalScrollBar()->setValue(rows[10]->mapTo(scroll->widget(), QPoint()).y() - 160);
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents();
        shootFramedWindow(shoot, name, &content);
    };
    shootLongTexts(QStringLiteral("history-window-04-long-texts"));
    if (preferences) {
        preferences->update([](AppPreferenceValues& v) { v.appearance = AppAppearance::dark; });
        shootLongTexts(QStringLiteral("history-window-05-long-texts-dark"));
        preferences->update([](AppPreferenceValues& v) { v.appearance = AppAppearance::system; });
    }
    // A remark far longer than the title band.
    setNote(model, peer, QString::fromUtf8("张三（大学同学，住在城东，周末常一起爬山的那位，电话在通讯录里）").repeated(3));
    // Taken last despite its number, because it replaces the remark that the earlier shots show.
    shootOpened(QStringLiteral("history-window-03-long-title"));
    setNote(model, peer, std::nullopt);
}

} // namespace tessarin

// Selection mode of the conversation page: the batch actions and the delete confirmations.

#include "Tessarin/Chat/Conversation/ChatView.h"

#include "Tessarin/Chat/Conversation/ConversationServices.h"
#include "Tessarin/Chat/Conversation/SelectionRules.h"
#include "Tessarin/Chat/Selection/MacMessageSelection.h"
#include "Tessarin/Chat/Selection/MacSelectionExports.h"
#include "Tessarin/Model/AppModel.h"
#include "Tessarin/Model/OffMainThread.h"
#include "TessarinStorage/ChatStore/ChatStore.h"

#include <QClipboard>
#include <QDialog>
#include <QGuiApplication>
#include <QPointer>
#include <QVBoxLayout>

namespace tessarin {

namespace {

// The IDs are passed by value so that the coroutine owns them after its caller has returned.
QCoro::Task<void> deleteIDs(QPointer<ConversationServices> services, QList<MessageID> ids)
{
    if (services)
        co_await services->deleteMessages(ids);
}

// Works through its own copy of the messages, one after the other, so ending the selection or
// leaving the page does not change the list.
QCoro::Task<void> favoriteAll(QPointer<AppModel> model, QPointer<ConversationServices> services,
                              std::vector<MessageRecord> messages)
{
    for (const MessageRecord& message : messages) {
        // Checked again on each turn, because either object may have been destroyed while the
        // previous message was being saved.
        if (!model || !services)
            co_return;
        // Each save can take long (its file goes up with it): a message recalled meanwhile is not kept.
        ChatStore* store = &model->store();
        const MessageID id = message.msgID;
        std::optional<MessageRecord> stored;
        // A read that throws is treated like one that finds nothing: stored stays empty and the
        // copy passed in is favorited instead.
        try {
            stored = co_await offMainThread([store, id] { return store->fetchMessage(id); });
        } catch (const std::exception&) {
        }
        if (!services)
            co_return;
        if (stored && stored->recalled)
            continue;
        co_await services->favoriteMessage(stored.value_or(message));
    }
}

} // namespace

std::vector<MessageRecord> ChatView::selectedMessages() const
{
    // Every render asks: with nothing selected the window is not walked.
    if (m_selection->selected().isEmpty())
        return {};
    return SelectionRules::selectedMessages(m_model->messages(), m_selection->selected());
}

// With nothing selected, or without services, selection mode is left as it is. Otherwise the
// messages are read before end(), because selectedMessages() depends on the selection.
void ChatView::forwardSelection()
{
    const auto messages = selectedMessages();
    if (messages.empty() || !m_services)
        return;
    m_selection->end();
    m_services->forwardMessages(messages);
}

void ChatView::copySelection()
{
    // No text means a warning and a selection left in place, so other messages can still be
    // picked; it ends only after the text is on the clipboard.
    const auto text = SelectionRules::copyText(selectedMessages());
    if (!text) {
        m_model->setBanner(AppBanner::warning(tr("所选消息没有可复制的文字")));
        return;
    }
    QGuiApplication::clipboard()->clear();
    QGuiApplication::clipboard()->setText(*text);
    m_selection->end();
}

void ChatView::favoriteSelection()
{
    // Taken before end(), and copied into favoriteAll(), which carries on after this method
    // returns.
    const auto messages = selectedMessages();
    m_selection->end();
    favoriteAll(m_model, m_services, messages);
}

// The count in the title is that of the moment of asking, so three messages give 3 for %n.
// deleteSelectedMessages() reads the selection again when confirmed, so what it deletes follows
// any change made in between.
void ChatView::requestBatchDelete()
{
    m_state.confirmingBatchDelete = true;
    presentConfirmation(tr("删除 %n 条消息？", nullptr, int(selectedMessages().size())),
                        tr("只删除本机的这些消息，对方和你的其他设备仍会保留。"), tr("删除"),
                        [this] { deleteSelectedMessages(); }, [this] { m_state.confirmingBatchDelete = false; });
}

void ChatView::presentSelectionExports()
{
    m_state.showingBatchMore = true;
    auto* sheet = new QDialog(window());
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setFixedSize(360, 220);
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    // The messages are read at each click, as they stand then.
    auto selected = [view = QPointer<ChatView>(this)] { return view ? view->selectedMessages() : std::vector<MessageRecord>(); };
    // The sheet owns the exports view. As the sheet can outlive the page, selected holds a guarded
    // pointer and gives an empty list once the page is gone.
    auto* exports = new MacSelectionExports(MacSelectionExports::Context::fromModel(*m_model, selected, sheet), sheet);
    layout->addWidget(exports);
    // The sheet belongs to the window: it outlives a page made again or a conversation deleted
    // under it, and must still close then.
    connect(exports, &MacSelectionExports::completed, sheet, [view = QPointer<ChatView>(this), sheet] {
        sheet->accept();
        if (view)
            view->m_selection->end();
    });
    // Tied to the page rather than the sheet, since it writes page state. accept() above emits
    // finished, so this flag is cleared before the selection ends.
    connect(sheet, &QDialog::finished, this, [this] { m_state.showingBatchMore = false; });
    sheet->open();
}

void ChatView::deleteSelectedMessages()
{
    // The IDs are collected before end(), while the selection can still be read.
    QList<MessageID> ids;
    for (const MessageRecord& message : selectedMessages())
        ids.append(message.msgID);
    m_selection->end();
    deleteIDs(m_services, ids);
}

// The target must still be set when confirmDelete() runs, so the callback that resets it must not
// come before the one that deletes.
void ChatView::requestDelete(const MessageRecord& message)
{
    m_state.deleteTarget = message;
    presentConfirmation(tr("删除这条消息？"), tr("只删除本机的这条消息，对方和你的其他设备仍会保留。"), tr("删除"),
                        [this] { confirmDelete(); }, [this] { m_state.deleteTarget.reset(); });
}

void ChatView::confirmDelete()
{
    // Taking the target out empties it in the same step: a second call finds nothing and deletes
    // nothing.
    const auto target = std::exchange(m_state.deleteTarget, std::nullopt);
    if (target)
        deleteIDs(m_services, {target->msgID});
}

} // namespace tessarin

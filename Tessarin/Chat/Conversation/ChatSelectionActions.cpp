/*
 * Acts on the messages picked in selection mode, and on single messages whose deletion was
 * requested. Each batch action reads the picked messages through selectedMessages() before it ends
 * the selection, because that method looks at the live selection. Deleting and saving favorites
 * run on as coroutines that own copies of what they need, while deletions first pass through a
 * confirmation whose progress is kept in the page state.
 */
#include "Tessarin/Chat/Conversation/ChatSelectionActions.h"

#include "Tessarin/Chat/Conversation/ChatPageContext.h"
#include "Tessarin/Chat/Conversation/ChatPresentations.h"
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

// The list is taken by value: the coroutine may still be suspended when the caller's own list is
// gone.
QCoro::Task<void> deleteIDs(QPointer<ConversationServices> services, QList<MessageID> ids)
{
    if (services)
        co_await services->deleteMessages(ids);
}

QCoro::Task<void> favoriteAll(QPointer<AppModel> model, QPointer<ConversationServices> services,
                              std::vector<MessageRecord> messages)
{
    for (const MessageRecord& message : messages) {
        // Checked on each round, since the model or the services may have been destroyed during
        // the previous save.
        if (!model || !services)
            co_return;
        // Each save can take long (its file goes up with it): a message recalled meanwhile is not kept.
        ChatStore* store = &model->store();
        const MessageID id = message.msgID;
        std::optional<MessageRecord> stored;
        try {
            // The read leaves the main thread, and a failed one just leaves the record empty. With
            // three messages picked and the second recalled while the first is being saved, the
            // fresh read skips the second and goes on to the third.
            stored = co_await offMainThread([store, id] { return store->fetchMessage(id); });
        } catch (const std::exception&) {
        }
        if (!services)
            co_return;
        if (stored && stored->recalled)
            continue;
        // When the read failed or found no record, the copy taken at the time of the request is
        // saved instead.
        co_await services->favoriteMessage(stored.value_or(message));
    }
}

} // namespace

ChatSelectionActions::ChatSelectionActions(ChatPageContext& page, MacMessageSelection* selection,
                                           ChatPresentations* presentations, QObject* parent)
    : QObject(parent), m_page(page), m_selection(selection), m_presentations(presentations)
{
}

std::vector<MessageRecord> ChatSelectionActions::selectedMessages() const
{
    // Every render asks: with nothing selected the window is not walked.
    if (m_selection->selected().isEmpty())
        return {};
    return SelectionRules::selectedMessages(m_page.model->messages(), m_selection->selected());
}

void ChatSelectionActions::forwardSelection()
{
    const auto messages = selectedMessages();
    // Returning before end() keeps selection mode and the picked messages as they are when nothing
    // can be forwarded.
    if (messages.empty() || !m_page.services)
        return;
    m_selection->end();
    m_page.services->forwardMessages(messages);
}

void ChatSelectionActions::copySelection()
{
    const auto text = SelectionRules::copyText(selectedMessages());
    // Without text the clipboard is not touched and the selection stays, so another action can
    // still be chosen.
    if (!text) {
        m_page.model->setBanner(AppBanner::warning(tr("所选消息没有可复制的文字")));
        return;
    }
    QGuiApplication::clipboard()->clear();
    QGuiApplication::clipboard()->setText(*text);
    m_selection->end();
}

void ChatSelectionActions::favoriteSelection()
{
    const auto messages = selectedMessages();
    m_selection->end();
    favoriteAll(m_page.model, m_page.services, messages);
}

void ChatSelectionActions::requestBatchDelete()
{
    m_page.state.confirmingBatchDelete = true;
    // Only the number in the question is fixed here: three picked messages put 3 in place of %n.
    // The messages themselves are read again by deleteSelectedMessages() on confirmation.
    m_presentations->presentConfirmation(
        tr("删除 %n 条消息？", nullptr, int(selectedMessages().size())),
        tr("只删除本机的这些消息，对方和你的其他设备仍会保留。"), tr("删除"), [this] { deleteSelectedMessages(); },
        [this] { m_page.state.confirmingBatchDelete = false; });
}

void ChatSelectionActions::presentSelectionExports()
{
    m_page.state.showingBatchMore = true;
    auto* sheet = new QDialog(m_page.page->window());
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setFixedSize(360, 220);
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    // The messages are read at each click, as they stand then.
    auto selected = [actions = QPointer<ChatSelectionActions>(this)] {
        // Once this object is gone the exports get an empty list instead of reaching through a
        // dangling pointer.
        return actions ? actions->selectedMessages() : std::vector<MessageRecord>();
    };
    auto* exports = new MacSelectionExports(MacSelectionExports::Context::fromModel(*m_page.model, selected, sheet), sheet);
    layout->addWidget(exports);
    // The sheet belongs to the window: it outlives a page made again or a conversation deleted
    // under it, and must still close then.
    connect(exports, &MacSelectionExports::completed, sheet, [actions = QPointer<ChatSelectionActions>(this), sheet] {
        // accept() emits finished before it returns, so the batch flag is already cleared when the
        // selection ends.
        sheet->accept();
        if (actions)
            actions->m_selection->end();
    });
    // With this object as context the connection ends along with it, so the handler cannot touch a
    // page state that outlived its user.
    connect(sheet, &QDialog::finished, this, [this] { m_page.state.showingBatchMore = false; });
    sheet->open();
}

void ChatSelectionActions::deleteSelectedMessages()
{
    QList<MessageID> ids;
    // The IDs are gathered before end(), after which the selection can no longer be relied on to
    // name them.
    for (const MessageRecord& message : selectedMessages())
        ids.append(message.msgID);
    m_selection->end();
    deleteIDs(m_page.services, ids);
}

void ChatSelectionActions::requestDelete(const MessageRecord& message)
{
    // The whole record is kept in the page state until the question is answered; the confirmation
    // itself carries no message.
    m_page.state.deleteTarget = message;
    m_presentations->presentConfirmation(tr("删除这条消息？"), tr("只删除本机的这条消息，对方和你的其他设备仍会保留。"),
                                         tr("删除"), [this] { confirmDelete(); },
                                         [this] { m_page.state.deleteTarget.reset(); });
}

void ChatSelectionActions::confirmDelete()
{
    // Taking the target out of the state as it is read means a second call finds nothing and
    // deletes nothing.
    const auto target = std::exchange(m_page.state.deleteTarget, std::nullopt);
    if (target)
        deleteIDs(m_page.services, {target->msgID});
}

} // namespace tessarin

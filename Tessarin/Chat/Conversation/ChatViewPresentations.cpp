// The conversation page's confirmations, sheets, the safety-number warning and drops.

#include "Tessarin/Chat/Conversation/ChatDropDelegate.h"
#include "Tessarin/Chat/Conversation/ChatView.h"
#include "Tessarin/Chat/Conversation/ConversationOrders.h"
#include "Tessarin/Contacts/NewGroupSheet.h"
#include "Tessarin/Contacts/SafetyNumberView.h"
#include "Tessarin/Editor/ComposerPaste.h"
#include "Tessarin/Editor/PastedImageWriter.h"
#include "Tessarin/Model/AppModel.h"
#include "Tessarin/Model/OffMainThread.h"
#include "TessarinStorage/ChatStore/ChatStore.h"

#include <QCoro/QCoroFuture>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QtConcurrent/QtConcurrentRun>

namespace tessarin {

// Opens the page's dialogs from flags in the page state, asks before clearing the history, and
// takes in dragged files and images. requestAddMembers shows the pattern: it raises a flag and
// renders, and presentSheets turns a raised flag into a sheet. When the sheet closes, its flag
// goes down and sheetEnded gives the focus back to the composer of an active page. Model work runs
// in coroutines holding guarded pointers, because the page or the model may be gone when an await
// returns. A drag is judged on entry and highlighted until it leaves or drops; what it carries
// ends in the attachment draft.
void ChatView::presentSheets()
{
    // The second flag keeps a repeated call from opening another picker while one is up. Only the
    // callback lowers it, so pickFiles has to call back on cancel too, with an empty list.
    if (m_state.showingFileImporter && !m_pickingFiles) {
        m_pickingFiles = true;
        QPointer<ChatView> self(this);
        m_environment.pickFiles(this, [self](const QList<QUrl>& urls) {
            if (!self)
                return;
            self->m_pickingFiles = false;
            self->addImportedFiles(urls); // nothing chosen: nothing happens
        });
    }
    if (m_state.showingSafetyNumber && !m_safetySheet) {
        const auto peer = m_model->peerContact(m_conversationID);
        if (!peer) {
            // Without a peer there is no sheet whose closing could lower the flag, so it is
            // lowered here.
            m_state.showingSafetyNumber = false;
            return;
        }
        auto* sheet = new SafetyNumberView(m_model, *peer, this);
        sheet->setWindowModality(Qt::WindowModal);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        connect(sheet, &QDialog::finished, this, [this] {
            // Lowered before sheetEnded, whose render would otherwise still see the sheet as
            // wanted.
            m_state.showingSafetyNumber = false;
            sheetEnded();
        });
        m_safetySheet = sheet;
        sheet->open();
    }
    if ((m_state.showingNewGroup || m_state.showingAddMembers) && !m_groupSheet)
        presentGroupSheet();
}

// Only records which sheet is wanted: adding to the open group, or a new group when the selected
// conversation is not one.
void ChatView::requestAddMembers()
{
    if (m_model->selectedConversationIsGroup())
        m_state.showingAddMembers = true;
    else
        m_state.showingNewGroup = true;
    render();
}

// Builds one sheet for both purposes; they differ in candidates, preselection, mode and what
// confirming does. If both flags are up, adding members wins.
void ChatView::presentGroupSheet()
{
    const QList<ContactRecord> contacts = m_model->contacts().values();
    std::vector<ContactRecord> candidates;
    QSet<UserID> preselected;
    NewGroupSheet::OnCreate onCreate;
    QPointer<AppModel> model(m_model);
    if (m_state.showingAddMembers) {
        QSet<UserID> members;
        for (const GroupMemberRecord& member : m_model->groupMembers())
            members.insert(member.userID);
        candidates = ConversationOrders::addMemberCandidates(contacts, members);
        // The conversation ID is copied now, so the members go to the group the sheet was opened
        // for. The name the sheet passes is not used here.
        onCreate = [model, id = m_conversationID](const QString&, const QList<UserID>& users) {
            // The coroutine lambda captures nothing and takes its values as parameters. Parameters
            // are copied into the coroutine frame, while captures would die with the temporary
            // lambda at the first suspension.
            [](QPointer<AppModel> model, QList<UserID> users, ConversationID id) -> QCoro::Task<void> {
                if (!model)
                    co_return;
                const QCoro::Task<bool> adding = model->addGroupMembers(users, id);
                co_await adding;
            }(model, users, id);
        };
    } else {
        // The identity may be absent; the candidates are then worked out without an own ID.
        const auto me = m_model->identity() ? std::optional<UserID>(m_model->identity()->userID) : std::nullopt;
        candidates = ConversationOrders::newGroupCandidates(contacts, me);
        // A group started from a chat with one person begins with that person already chosen.
        if (const auto peer = m_model->peerContact(m_conversationID))
            preselected.insert(peer->userID);
        onCreate = [model](const QString& name, const QList<UserID>& users) {
            // The model selects the new group itself.
            [](QPointer<AppModel> model, QString name, QList<UserID> users) -> QCoro::Task<void> {
                if (!model)
                    co_return;
                const QCoro::Task<std::optional<ConversationID>> creating = model->createGroup(name, users);
                co_await creating;
            }(model, name, users);
        };
    }
    const auto mode = m_state.showingAddMembers ? NewGroupSheet::Mode::addMembers : NewGroupSheet::Mode::create;
    auto* sheet = new NewGroupSheet(std::move(candidates), mode, preselected, std::move(onCreate), this);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    connect(sheet, &QDialog::finished, this, [this] {
        // Both flags go down whichever one opened the sheet, so neither can open it again.
        m_state.showingNewGroup = false;
        m_state.showingAddMembers = false;
        sheetEnded();
    });
    m_groupSheet = sheet;
    sheet->open();
}

QMessageBox* ChatView::openConfirmation() const { return m_confirmation; }

NewGroupSheet* ChatView::openGroupSheet() const { return m_groupSheet; }

// Shows a window-modal question with one destructive button and a cancel button. onConfirm runs
// first and only for the destructive button, then onClose and a render follow for either answer.
// The call returns at once; the answer arrives through the finished signal.
void ChatView::presentConfirmation(const QString& title, const QString& message, const QString& destructive,
                                   std::function<void()> onConfirm, std::function<void()> onClose)
{
    if (m_confirmation)
        m_confirmation->close();
    auto* box = new QMessageBox(QMessageBox::NoIcon, title, message, QMessageBox::NoButton, this);
    QPushButton* confirm = box->addButton(destructive, QMessageBox::DestructiveRole);
    box->addButton(tr("取消"), QMessageBox::RejectRole);
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // However the dialog closes, its field is cleared; the action runs only for the button.
    connect(box, &QMessageBox::finished, this, [this, box, confirm, onConfirm, onClose] {
        if (box->clickedButton() == confirm)
            onConfirm();
        onClose();
        render();
    });
    m_confirmation = box;
    box->open();
}

// Only asks; nothing is deleted until the destructive button calls clearHistory.
void ChatView::requestClearHistory()
{
    m_state.confirmingClearHistory = true;
    presentConfirmation(tr("清空聊天记录？"),
                        tr("将清空此聊天在本机的记录和未发送消息。收藏及对方的聊天记录不受影响。"), tr("清空"),
                        [this] { clearHistory(); }, [this] { m_state.confirmingClearHistory = false; });
}

// Clears the stored history first and touches the page only if that succeeded, so a failure leaves
// the written text and the quote in place. If the page closes meanwhile, the clearing still runs
// to its end.
void ChatView::clearHistory()
{
    [](QPointer<ChatView> view, QPointer<AppModel> model, ConversationID id) -> QCoro::Task<void> {
        if (!model)
            co_return;
        const bool cleared = co_await model->clearConversationHistory(id);
        if (!cleared || !view)
            co_return;
        // Going through editDraft also saves the empty text as the stored draft. It returns early
        // when the draft was already empty, which is why the quote's removal needs its own render
        // below.
        view->editDraft(QString());
        view->m_state.quoting.reset();
        view->render();
    }(QPointer<ChatView>(this), QPointer<AppModel>(m_model), m_conversationID);
}

// The warning follows the contact record alone: it shows while the peer has an identityChangedAt,
// and a conversation without a peer contact has none.
bool ChatView::showsSafetyWarning() const
{
    const auto peer = m_model->peerContact(m_conversationID);
    return peer && peer->identityChangedAt;
}

// Clears the mark in the store and then reloads the contacts, because showsSafetyWarning reads the
// model's copy and not the store.
void ChatView::acknowledgeSafetyWarning()
{
    const auto peer = m_model->peerContact(m_conversationID);
    if (!peer)
        return;
    [](QPointer<AppModel> model, UserID user) -> QCoro::Task<void> {
        if (!model)
            co_return;
        ChatStore* store = &model->store();
        // The store call runs on a pool thread to keep the interface responsive; the user ID is
        // captured by value for it.
        QFuture<void> clearing = QtConcurrent::run([store, user] { store->acknowledgeIdentityChange(user); });
        try {
            co_await clearing;
        } catch (const std::exception&) {
            // The mark stays and so does the warning; it can be acknowledged again.
        }
        // Checked again after each await, as the model can be destroyed while the coroutine is
        // suspended.
        if (!model)
            co_return;
        co_await model->reloadContacts();
        if (model)
            model->setBanner(std::nullopt);
    }(QPointer<AppModel>(m_model), peer->userID);
}

// Renders only on a real change, so clearing a highlight that is already off costs nothing.
void ChatView::setDropTarget(bool targeted)
{
    if (m_state.isDropTarget == targeted)
        return;
    m_state.isDropTarget = targeted;
    render();
}

// Returns whether the drop was dealt with, which includes refusing it with a banner; false means
// it held nothing usable.
bool ChatView::handleDrop(const QMimeData* data)
{
    const ChatDropDelegate::Items items = ChatDropDelegate::items(data);
    if (items.isEmpty())
        return false;
    QList<QUrl> urls;
    for (const QUrl& url : items.files) {
        const QFileInfo file(url.toLocalFile());
        // One unreadable file refuses the whole drop: with three files of which the second is
        // missing, the banner names the second and none is attached. Checking all of them before
        // adding is what prevents a partial draft.
        if (!file.exists() || !file.isReadable()) {
            m_model->setBanner(AppBanner::warning(tr("无法读取拖入的文件：") + tr("“%1”不存在或无法读取").arg(file.fileName())));
            return true;
        }
        urls.append(url);
    }
    if (!urls.isEmpty()) {
        addToAttachmentDraft(urls);
        m_state.composerFocused = true;
        render();
    }
    // Files are in the draft by now; a picture in the same drop follows once it is written.
    if (items.image)
        materializeDroppedImage(*items.image);
    return true;
}

// The image is decoded, converted and written on a worker thread; the drop was taken already.
// An image that cannot be written is skipped silently.
void ChatView::materializeDroppedImage(ComposerPaste::ImageData image)
{
    const QString root = ComposerPaste::defaultRoot();
    m_droppedImages->write(std::move(image), root, [this](const std::optional<QUrl>& written, const QString&) { receivePicture(written); });
}

// Receives the outcome of a picture write; no file means there is nothing to attach, and the focus
// stays where it was.
void ChatView::receivePicture(const std::optional<QUrl>& file)
{
    if (!file)
        return;
    addToAttachmentDraft({*file});
    m_state.composerFocused = true;
    render();
}

void ChatView::dragEnterEvent(QDragEnterEvent* event)
{
    // The verdict is kept for dragMoveEvent, which would otherwise inspect the data at every
    // pointer movement.
    m_dragAcceptable = ChatDropDelegate::accepts(event->mimeData());
    setDropTarget(m_dragAcceptable);
    if (m_dragAcceptable)
        event->acceptProposedAction();
    else
        event->ignore();
}

void ChatView::dragMoveEvent(QDragMoveEvent* event)
{
    if (m_dragAcceptable)
        event->acceptProposedAction();
    else
        event->ignore();
}

void ChatView::dragLeaveEvent(QDragLeaveEvent* event)
{
    m_dragAcceptable = false;
    setDropTarget(false);
    event->accept();
}

void ChatView::dropEvent(QDropEvent* event)
{
    // A drop arrives instead of a leave event, so the verdict and the highlight have to be reset
    // here as well.
    m_dragAcceptable = false;
    setDropTarget(false);
    if (!ChatDropDelegate::accepts(event->mimeData())) {
        event->ignore();
        return;
    }
    if (handleDrop(event->mimeData()))
        event->acceptProposedAction();
}

} // namespace tessarin

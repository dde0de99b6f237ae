/*
 * Opens the dialogs that lie over a conversation page and carries out what the user decides in
 * them. Requests are flags in the page's state: a request method sets one and renders,
 * presentSheets() opens the matching sheet, and the sheet's finished handler clears the flag
 * before the page renders again. Confirmations skip presentSheets() and open directly. Model and
 * store work runs in coroutines that can outlive this object, so they hold QPointers and test them
 * again after waiting.
 */
#include "Tessarin/Chat/Conversation/ChatPresentations.h"

#include "Tessarin/Contacts/SafetyNumberView.h"
#include "Tessarin/Chat/Conversation/ChatComposerController.h"
#include "Tessarin/Chat/Conversation/ChatPageContext.h"
#include "Tessarin/Chat/Conversation/ConversationOrders.h"
#include "Tessarin/Contacts/NewGroupSheet.h"
#include "Tessarin/Model/AppModel.h"
#include "TessarinStorage/ChatStore/ChatStore.h"

#include <QCoro/QCoroFuture>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QtConcurrent/QtConcurrentRun>

namespace tessarin {

ChatPresentations::ChatPresentations(ChatPageContext& page, ChatComposerController* composing, QObject* parent)
    : QObject(parent), m_page(page), m_composing(composing)
{
}

QMessageBox* ChatPresentations::openConfirmation() const { return m_confirmation; }

NewGroupSheet* ChatPresentations::openGroupSheet() const { return m_groupSheet; }

// Can be called repeatedly: each request is opened only if its guard (m_pickingFiles or the
// sheet's QPointer) shows that nothing of that kind is open.
void ChatPresentations::presentSheets()
{
    ChatViewState& state = m_page.state;
    if (state.showingFileImporter && !m_pickingFiles) {
        // Raised before pickFiles is called, so that a callback arriving during the call still
        // leaves the flag lowered at the end.
        m_pickingFiles = true;
        QPointer<ChatPresentations> self(this);
        m_page.environment.pickFiles(m_page.page, [self](const QList<QUrl>& urls) {
            if (!self)
                return;
            self->m_pickingFiles = false;
            if (self->m_composing)
                self->m_composing->addImportedFiles(urls); // nothing chosen: nothing happens
        });
    }
    if (state.showingSafetyNumber && !m_safetySheet) {
        const auto peer = m_page.model->peerContact(m_page.conversationID);
        // There is no safety number to show without a peer contact, so the request is dropped
        // instead of being tried again on every call.
        if (!peer) {
            state.showingSafetyNumber = false;
            return;
        }
        auto* sheet = new SafetyNumberView(m_page.model, *peer, m_page.page);
        sheet->setWindowModality(Qt::WindowModal);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        // The flag must fall before sheetEnded() renders, otherwise the request would still stand
        // after the sheet is closed. Deletion on close then empties m_safetySheet, which allows
        // the next opening.
        connect(sheet, &QDialog::finished, this, [this] {
            m_page.state.showingSafetyNumber = false;
            m_page.sheetEnded();
        });
        m_safetySheet = sheet;
        sheet->open();
    }
    if ((state.showingNewGroup || state.showingAddMembers) && !m_groupSheet)
        presentGroupSheet();
}

// Only records the wish and renders; the sheet itself is opened by presentSheets().
void ChatPresentations::requestAddMembers()
{
    if (m_page.model->selectedConversationIsGroup())
        m_page.state.showingAddMembers = true;
    else
        m_page.state.showingNewGroup = true;
    m_page.render();
}

// Builds one sheet for two uses that differ in candidates, preselection and the action on
// confirming. If both flags are set, adding members wins.
void ChatPresentations::presentGroupSheet()
{
    AppModel* appModel = m_page.model;
    const QList<ContactRecord> contacts = appModel->contacts().values();
    std::vector<ContactRecord> candidates;
    QSet<UserID> preselected;
    NewGroupSheet::OnCreate onCreate;
    QPointer<AppModel> model(appModel);
    const bool adding = m_page.state.showingAddMembers;
    if (adding) {
        QSet<UserID> members;
        for (const GroupMemberRecord& member : appModel->groupMembers())
            members.insert(member.userID);
        candidates = ConversationOrders::addMemberCandidates(contacts, members);
        // The name is ignored because the group already exists. The conversation is fixed here,
        // when the sheet opens, so a later change of selection cannot redirect the new members.
        onCreate = [model, id = m_page.conversationID](const QString&, const QList<UserID>& users) {
            // The coroutine takes its values as parameters, which are copied into its frame.
            // Captures would live in the temporary lambda and be gone after the first suspension.
            [](QPointer<AppModel> model, QList<UserID> users, ConversationID id) -> QCoro::Task<void> {
                if (!model)
                    co_return;
                const QCoro::Task<bool> adding = model->addGroupMembers(users, id);
                co_await adding;
            }(model, users, id);
        };
    } else {
        // Without an identity the candidates are worked out with no own user given.
        const auto me = appModel->identity() ? std::optional<UserID>(appModel->identity()->userID) : std::nullopt;
        candidates = ConversationOrders::newGroupCandidates(contacts, me);
        // Starting from a chat with a peer, the peer is already ticked; otherwise the selection
        // starts empty.
        if (const auto peer = appModel->peerContact(m_page.conversationID))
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
    const auto mode = adding ? NewGroupSheet::Mode::addMembers : NewGroupSheet::Mode::create;
    auto* sheet = new NewGroupSheet(m_page.environment.avatarStore, std::move(candidates), mode, preselected, std::move(onCreate), m_page.page);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    // Both flags are cleared whichever mode was shown, so neither can open a second sheet.
    connect(sheet, &QDialog::finished, this, [this] {
        m_page.state.showingNewGroup = false;
        m_page.state.showingAddMembers = false;
        m_page.sheetEnded();
    });
    m_groupSheet = sheet;
    sheet->open();
}

// Shows one confirmation at a time. For the destructive button the order is onConfirm, onClose,
// render; for any other way out it is onClose, render.
void ChatPresentations::presentConfirmation(const QString& title, const QString& message, const QString& destructive,
                                            std::function<void()> onConfirm, std::function<void()> onClose)
{
    if (m_confirmation)
        m_confirmation->close();
    auto* box = new QMessageBox(QMessageBox::NoIcon, title, message, QMessageBox::NoButton, m_page.page);
    QPushButton* confirm = box->addButton(destructive, QMessageBox::DestructiveRole);
    // The reject role makes Escape and closing the window count as this button, so clickedButton()
    // is then not the confirming one.
    box->addButton(tr("取消"), QMessageBox::RejectRole);
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // However the dialog closes, its field is cleared; the action runs only for the button.
    connect(box, &QMessageBox::finished, this, [this, box, confirm, onConfirm, onClose] {
        // The box can still be read here, because deletion on close is deferred to the event loop.
        if (box->clickedButton() == confirm)
            onConfirm();
        onClose();
        m_page.render();
    });
    m_confirmation = box;
    box->open();
}

void ChatPresentations::requestClearHistory()
{
    m_page.state.confirmingClearHistory = true;
    presentConfirmation(tr("清空聊天记录？"),
                        tr("将清空此聊天在本机的记录和未发送消息。收藏及对方的聊天记录不受影响。"), tr("清空"),
                        [this] { clearHistory(); }, [this] { m_page.state.confirmingClearHistory = false; });
}

// The draft and the quote are dropped only after the model reports success; a failed clearing
// leaves both as they were. The page may close during the wait, so this object is tested again
// before its state is touched.
void ChatPresentations::clearHistory()
{
    [](QPointer<ChatPresentations> presentations, QPointer<AppModel> model, ConversationID id) -> QCoro::Task<void> {
        if (!model)
            co_return;
        const bool cleared = co_await model->clearConversationHistory(id);
        if (!cleared || !presentations)
            co_return;
        if (presentations->m_composing)
            presentations->m_composing->editDraft(QString());
        // The quoted message may have gone with the history, so a reply must not keep pointing to
        // it.
        presentations->m_page.state.quoting.reset();
        presentations->m_page.render();
    }(QPointer<ChatPresentations>(this), QPointer<AppModel>(m_page.model), m_page.conversationID);
}

// True while the peer contact carries an identity change time; a conversation without a peer
// contact shows no warning.
bool ChatPresentations::showsSafetyWarning() const
{
    const auto peer = m_page.model->peerContact(m_page.conversationID);
    return peer && peer->identityChangedAt;
}

void ChatPresentations::acknowledgeSafetyWarning()
{
    const auto peer = m_page.model->peerContact(m_page.conversationID);
    if (!peer)
        return;
    [](QPointer<AppModel> model, UserID user) -> QCoro::Task<void> {
        if (!model)
            co_return;
        ChatStore* store = &model->store();
        // The store is written on a pool thread to keep the interface responsive; an exception
        // thrown there comes out at the co_await below.
        QFuture<void> clearing = QtConcurrent::run([store, user] { store->acknowledgeIdentityChange(user); });
        try {
            co_await clearing;
        } catch (const std::exception&) {
            // The mark stays and so does the warning; it can be acknowledged again.
        }
        if (!model)
            co_return;
        // Runs after a failed write too. The contacts are read again because showsSafetyWarning()
        // decides from the peer contact, not from the outcome here.
        co_await model->reloadContacts();
        if (model)
            model->setBanner(std::nullopt);
    }(QPointer<AppModel>(m_page.model), peer->userID);
}

} // namespace tessarin

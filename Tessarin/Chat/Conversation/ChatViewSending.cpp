// Sending from the conversation page: text with its quote and mentions, attachments, files
// received by the composer, and the mention picker's moves.

#include "Tessarin/Chat/Conversation/ChatView.h"

#include "Tessarin/Attachments/ComposerPasteboardIntake.h"
#include "Tessarin/Chat/Conversation/ConversationOrders.h"
#include "Tessarin/Chat/Conversation/ConversationServices.h"
#include "Tessarin/Chat/Conversation/MentionRules.h"
#include "Tessarin/Editor/ComposerPaste.h"
#include "Tessarin/Model/AppModel.h"

#include <QPointer>

namespace tessarin {

namespace {

// Sends the files as one group, then settles each of them. If b fails out of a, b and c, b goes
// back to the draft through restore while a and c are handed to removePastedFile(). With the page
// gone, all three are.
QCoro::Task<void> sendAttachments(QPointer<ChatView> view, QPointer<AppModel> model, ConversationID to,
                                  QList<QUrl> urls, std::function<void(QList<QUrl>)> restore)
{
    if (!model)
        co_return;
    const QList<QUrl> failed = co_await model->sendImageGroup(urls, to);
    if (!failed.isEmpty() && view)
        restore(failed);
    // Sent files are done with; failed ones stay only while a page takes them back.
    for (const QUrl& url : urls) {
        if (!failed.contains(url) || !view)
            ComposerPaste::removePastedFile(url);
    }
}

} // namespace

// Attachments and text go out as two separate tasks, attachments started first. stagingMessage
// guards the text alone: a send with nothing but attachments never sets it.
void ChatView::send()
{
    if (m_state.stagingMessage)
        return;
    m_state.followLatest = true;
    if (m_model->historyAnchor())
        m_model->returnToLatestMessages();
    if (m_services)
        m_services->updateOutgoingTyping(m_conversationID);
    // The draft is emptied before the upload starts, so another send cannot pick up the same
    // files. Failed ones are added to whatever the draft holds by then.
    if (!m_state.attachmentDraft.isEmpty()) {
        const QList<QUrl> urls = m_state.attachmentDraft.urls();
        m_state.attachmentDraft = {};
        QPointer<ChatView> view(this);
        sendAttachments(view, m_model, m_conversationID, urls, [view](const QList<QUrl>& failed) {
            if (!view)
                return;
            view->addToAttachmentDraft(failed);
            view->render();
        });
    }
    // Trimming decides only whether there is text; the draft is sent with its spaces. A blank one
    // stops here, leaving quote and mentions in place.
    if (m_state.draft.trimmed().isEmpty()) {
        render();
        return;
    }
    const QString text = m_state.draft;
    const auto quoted = m_state.quoting;
    const QList<UserID> mentions = ConversationOrders::mentionOrder(m_state.mentionedUsers);
    m_state.stagingMessage = true;
    render();
    // The lambda captures nothing and takes everything as parameters: these live in the
    // coroutine's frame, while captures would die with the temporary lambda at its first
    // suspension.
    [](QPointer<ChatView> view, QPointer<AppModel> model, QString text, ConversationID to,
       std::optional<MessageRecord> quoted, QList<UserID> mentions) -> QCoro::Task<void> {
        std::optional<MessageID> stored;
        if (model)
            stored = co_await model->sendText(text, to, quoted, mentions);
        if (view) {
            // The composer is cleared only if the text was stored and is still the same. If "hi"
            // became "hi there" during the save, the new draft stays with its quote and mentions;
            // a failed save keeps them too.
            if (stored && view->m_state.draft == text) {
                view->m_state.quoting.reset();
                view->m_state.mentionedUsers.clear();
                view->m_state.mentionNames.clear();
                view->editDraft(QString());
            }
            // Released whether or not the text was stored, and before delivery, so a slow delivery
            // does not block the next message.
            view->m_state.stagingMessage = false;
            view->render();
        }
        if (stored && model)
            co_await model->deliverMessage(*stored);
    }(QPointer<ChatView>(this), QPointer<AppModel>(m_model), text, m_conversationID, quoted, mentions);
}

void ChatView::quote(const MessageRecord& message)
{
    m_state.quoting = message;
    m_state.composerFocused = true;
    render();
}

void ChatView::cancelQuote()
{
    m_state.quoting.reset();
    render();
}

// The new URLs are read before the draft is moved from. Going from a and b to b and c offers only
// a for removal.
void ChatView::replaceAttachmentDraft(ComposerAttachmentDraft draft)
{
    const QList<QUrl> kept = draft.urls();
    const QList<QUrl> before = std::exchange(m_state.attachmentDraft, std::move(draft)).urls();
    removePastedFiles(before, kept);
}

int ChatView::addToAttachmentDraft(const QList<QUrl>& urls)
{
    const int added = m_state.attachmentDraft.add(urls);
    // A pasted image the draft turned away (over the limit) is not kept either.
    removePastedFiles(urls, m_state.attachmentDraft.urls());
    return added;
}

// A file survives if it is in kept or among the copied files, as the clipboard may still name it.
void ChatView::removePastedFiles(const QList<QUrl>& urls, const QList<QUrl>& kept)
{
    for (const QUrl& url : urls) {
        if (!kept.contains(url) && !m_copiedFiles.contains(url))
            ComposerPaste::removePastedFile(url);
    }
}

// Arguments are evaluated before the call, so removePastedFiles() already sees the new
// m_copiedFiles and the old list no longer protects its files.
void ChatView::filesCopied(const QList<QUrl>& urls)
{
    // The clipboard names only these now: a pasted picture cut before them goes.
    removePastedFiles(std::exchange(m_copiedFiles, urls), m_state.attachmentDraft.urls() + urls);
}

bool ChatView::receiveFiles(const QList<QUrl>& urls)
{
    if (urls.isEmpty())
        return false;
    // Worked out before addToAttachmentDraft(), which may remove a rejected file. True for exactly
    // one pasted file; two count as received even if there was no room.
    const bool picture = urls.size() == 1 && ComposerPaste::isPastedFile(urls.front());
    addToAttachmentDraft(urls);
    // A pasted picture the full draft had no room for is not taken: the editor then puts in the
    // text it came with. Files it has no room for are left out as before.
    if (picture && !m_state.attachmentDraft.urls().contains(urls.front()))
        return false;
    m_state.composerFocused = true;
    render();
    return true;
}

void ChatView::pasteFiles(const QMimeData* data)
{
    const QList<QUrl> files = ComposerPasteboardIntake::fileURLs(data);
    if (files.isEmpty())
        return;
    addToAttachmentDraft(files);
    render();
}

// An empty list still clears the flag and renders, but leaves the focus alone.
void ChatView::addImportedFiles(const QList<QUrl>& urls)
{
    m_state.showingFileImporter = false;
    if (!urls.isEmpty()) {
        addToAttachmentDraft(urls);
        m_state.composerFocused = true;
    }
    render();
}

// Worked out afresh from draft and members on each call, so highlight and key moves use the same
// list.
std::vector<ContactRecord> ChatView::mentionCandidates() const
{
    return MentionRules::candidates(m_state.draft, m_model->groupMembersForSelected());
}

std::optional<ContactRecord> ChatView::highlightedMention() const
{
    return MentionRules::highlighted(mentionCandidates(), m_state.selectedMention);
}

bool ChatView::mentionPickerVisible() const
{
    return MentionRules::pickerVisible(m_state.mentionDismissed, m_state.draft, m_model->groupMembersForSelected());
}

void ChatView::mentionMove(int step)
{
    const auto next = MentionRules::move(mentionCandidates(), m_state.selectedMention, step);
    if (!next)
        return;
    m_state.selectedMention = next;
    render();
}

void ChatView::mentionSelect()
{
    if (const auto candidate = highlightedMention())
        insertMention(*candidate);
}

void ChatView::mentionDismiss()
{
    m_state.mentionDismissed = true;
    render();
}

void ChatView::insertMention(const ContactRecord& candidate)
{
    if (m_state.mentionDismissed || !MentionRules::query(m_state.draft) || m_model->groupMembersForSelected().empty())
        return;
    const QString name = candidate.displayName();
    // Nothing is recorded until the insertion has succeeded, so a refused one leaves draft and
    // mentions untouched.
    const auto draft = MentionRules::insert(m_state.draft, name);
    if (!draft)
        return;
    m_state.mentionNames.insert(candidate.userID, name);
    m_state.mentionedUsers.insert(candidate.userID);
    editDraft(*draft);
    m_state.selectedMention.reset();
    m_state.composerFocused = true;
    render();
}

} // namespace tessarin

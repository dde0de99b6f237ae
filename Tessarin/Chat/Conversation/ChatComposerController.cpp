/*
 * Runs the composer of one conversation: draft text, attachments, quote and mentions, all kept in
 * the page's shared state and shown by a render call after a change. Text edits go through
 * editDraft and draftChanged, which also prune mentions and save. Attachments go through a few
 * helpers that delete the scratch files of pasted pictures once neither the draft nor the
 * clipboard needs them. Sending stages text and files separately and gives back what failed. A
 * handover object carries unsent work from one controller to the next one for the same
 * conversation.
 */
#include "Tessarin/Chat/Conversation/ChatComposerController.h"

#include "Tessarin/Attachments/ComposerPasteboardIntake.h"
#include "Tessarin/Editor/MessageEditor.h"
#include "Tessarin/Editor/PastedImageWriter.h"
#include "Tessarin/Chat/Conversation/ChatDropDelegate.h"
#include "Tessarin/Chat/Conversation/ChatPageContext.h"
#include "Tessarin/Chat/Conversation/Composer.h"
#include "Tessarin/Chat/Conversation/ConversationOrders.h"
#include "Tessarin/Chat/Conversation/ConversationServices.h"
#include "Tessarin/Chat/Conversation/DraftSaveQueue.h"
#include "Tessarin/Chat/Conversation/MentionRules.h"
#include "Tessarin/Model/AppModel.h"

#include <QFileInfo>
#include <QPointer>

namespace tessarin {

namespace {

// The page or the model may be gone when the upload ends, hence the guarded pointers and the
// arguments held by value. If A is sent and B fails, an open page gets B back and A's scratch file
// is removed; without the page both are removed.
QCoro::Task<void> sendAttachments(QPointer<ChatComposerController> composing, QPointer<AppModel> model,
                                  ConversationID to, QList<QUrl> urls, std::function<void(QList<QUrl>)> restore)
{
    if (!model)
        co_return;
    const QList<QUrl> failed = co_await model->sendImageGroup(urls, to);
    if (!failed.isEmpty() && composing)
        restore(failed);
    // Sent files are done with; failed ones stay only while a page takes them back.
    for (const QUrl& url : urls) {
        if (!failed.contains(url) || !composing)
            ComposerPaste::removePastedFile(url);
    }
}

} // namespace

ChatComposerController::ChatComposerController(ChatPageContext& page, Composer* composer, QObject* parent)
    : QObject(parent), m_page(page), m_composer(composer), m_droppedImages(new PastedImageWriter(page.page))
{
}

// The equality check ends the loop in which the editor reports text that a render has just given
// it.
void ChatComposerController::editDraft(const QString& text)
{
    if (text == m_page.state.draft)
        return;
    m_page.state.draft = text;
    draftChanged();
}

// Each change of the draft reopens a dismissed mention picker and clears the highlight. Nothing is
// saved before the draft has loaded, so an early edit cannot overwrite the stored one.
void ChatComposerController::draftChanged()
{
    ChatViewState& state = m_page.state;
    state.mentionDismissed = false;
    state.selectedMention.reset();
    state.mentionedUsers = MentionRules::prune(state.mentionedUsers, state.mentionNames, state.draft);
    if (state.draftLoaded)
        saveDraft(state.draft);
    m_page.render();
}

// The queue is made on the first save and held by a shared pointer, because a handover passes it
// on and the next controller then saves through the same queue.
void ChatComposerController::saveDraft(const QString& text)
{
    if (!m_draftSaving)
        m_draftSaving = std::make_shared<DraftSaveQueue>();
    DraftSaveQueue::save(m_draftSaving, m_page.model, m_page.conversationID, text);
}

// Resets the whole composer to the stored draft, or to an empty one if the conversation is not
// found. The handover is applied last, so unsent work from an earlier page wins over what was
// stored.
void ChatComposerController::loadDraft()
{
    replaceAttachmentDraft({});
    QString draft;
    for (const ConversationRecord& record : m_page.model->conversations()) {
        if (record.convID == m_page.conversationID) {
            draft = record.draft.value_or(QString());
            break;
        }
    }
    ChatViewState& state = m_page.state;
    state.draft = draft;
    state.draftLoaded = true;
    state.quoting.reset();
    state.mentionedUsers.clear();
    state.mentionNames.clear();
    state.selectedMention.reset();
    // A stored draft that ends in an unfinished mention does not open the picker; the next edit
    // clears this flag.
    state.mentionDismissed = true;
    state.composerFocused = true;
    applyHandover();
}

// Before the draft has loaded and without a waiting handover, the result has no draft, and
// applyHandover ignores it. Otherwise the attachments are moved out of the state, which leaves
// their files to the receiver.
std::unique_ptr<ChatComposerHandover> ChatComposerController::handOver()
{
    auto handover = std::make_unique<ChatComposerHandover>(m_page.conversationID);
    ChatViewState& state = m_page.state;
    if (m_handover) {
        handover = std::move(m_handover); // never shown: pass on what it was given
    } else if (state.draftLoaded) {
        handover->draft = state.draft;
        handover->attachments = std::exchange(state.attachmentDraft, {});
        handover->quoting = state.quoting;
        handover->mentionedUsers = state.mentionedUsers;
        handover->mentionNames = state.mentionNames;
        handover->copiedFiles = m_copiedFiles;
        handover->carryPictures(*m_droppedImages);
        handover->carryPictures(m_composer->editor()->pastedImages());
    }
    handover->draftSaving = m_draftSaving;
    return handover;
}

// A handover for another conversation is dropped. The save queue is taken at once, since saving
// can start before the rest is applied; with loaded false the rest waits for loadDraft.
void ChatComposerController::adopt(std::unique_ptr<ChatComposerHandover> handover, bool loaded)
{
    if (!handover || handover->conversationID != m_page.conversationID)
        return;
    if (handover->draftSaving)
        m_draftSaving = handover->draftSaving;
    m_handover = std::move(handover);
    if (loaded) {
        applyHandover();
        m_page.render();
    }
}

void ChatComposerController::applyHandover()
{
    // Moved out of the member first, so a handover is applied at most once.
    const std::unique_ptr<ChatComposerHandover> handover = std::move(m_handover);
    if (!handover || !handover->draft)
        return;
    ChatViewState& state = m_page.state;
    state.draft = *handover->draft;
    // Set before the attachments are replaced, because that step spares the files named in this
    // list.
    m_copiedFiles = handover->copiedFiles;
    replaceAttachmentDraft(std::exchange(handover->attachments, {}));
    state.quoting = handover->quoting;
    state.mentionedUsers = handover->mentionedUsers;
    state.mentionNames = handover->mentionNames;
    // They come in as if pasted here: a picture that gives no file or finds no room in the
    // draft leaves the text it came with.
    if (handover->pictures)
        m_composer->editor()->adoptPastedImages(*handover->pictures);
}

// Files and text are sent by two separate tasks, and the files go even when the text is blank.
// stagingMessage blocks a second send until the text has been stored, so a double press does not
// send it twice.
void ChatComposerController::send()
{
    ChatViewState& state = m_page.state;
    if (state.stagingMessage)
        return;
    AppModel* model = m_page.model;
    state.followLatest = true;
    if (model->historyAnchor())
        model->returnToLatestMessages();
    if (m_page.services)
        m_page.services->updateOutgoingTyping(m_page.conversationID);
    if (!state.attachmentDraft.isEmpty()) {
        const QList<QUrl> urls = state.attachmentDraft.urls();
        // Cleared directly and not through replaceAttachmentDraft, which would delete pasted
        // pictures that sendAttachments has yet to read.
        state.attachmentDraft = {};
        QPointer<ChatComposerController> composing(this);
        sendAttachments(composing, model, m_page.conversationID, urls, [composing](const QList<QUrl>& failed) {
            if (!composing)
                return;
            composing->addToAttachmentDraft(failed);
            composing->m_page.render();
        });
    }
    if (state.draft.trimmed().isEmpty()) {
        m_page.render();
        return;
    }
    const QString text = state.draft;
    const auto quoted = state.quoting;
    const QList<UserID> mentions = ConversationOrders::mentionOrder(state.mentionedUsers);
    state.stagingMessage = true;
    m_page.render();
    // The lambda captures nothing and takes its data as parameters, since these are copied into
    // the coroutine while captures would be gone with the lambda at the first suspension.
    [](QPointer<ChatComposerController> composing, QPointer<AppModel> model, QString text, ConversationID to,
       std::optional<MessageRecord> quoted, QList<UserID> mentions) -> QCoro::Task<void> {
        std::optional<MessageID> stored;
        if (model)
            stored = co_await model->sendText(text, to, quoted, mentions);
        if (composing) {
            ChatViewState& state = composing->m_page.state;
            // The draft is cleared only if it is still the text that was sent. If "hi" was sent
            // and the user has typed on to "hi there", all of it stays, with its quote and
            // mentions.
            if (stored && state.draft == text) {
                state.quoting.reset();
                state.mentionedUsers.clear();
                state.mentionNames.clear();
                composing->editDraft(QString());
            }
            // Staging ends once the text is stored or has failed, so the next message can be sent
            // while delivery is still running. Delivery itself does not need the page.
            state.stagingMessage = false;
            composing->m_page.render();
        }
        if (stored && model)
            co_await model->deliverMessage(*stored);
    }(QPointer<ChatComposerController>(this), QPointer<AppModel>(model), text, m_page.conversationID, quoted, mentions);
}

void ChatComposerController::quote(const MessageRecord& message)
{
    m_page.state.quoting = message;
    m_page.state.composerFocused = true;
    m_page.render();
}

void ChatComposerController::cancelQuote()
{
    m_page.state.quoting.reset();
    m_page.render();
}

// A quoted message that is recalled is replaced by its recalled record. One missing from the given
// messages is left as it is, since its absence says nothing about a recall.
void ChatComposerController::followRecall(const std::deque<MessageRecord>& messages)
{
    std::optional<MessageRecord>& quoting = m_page.state.quoting;
    if (!quoting || quoting->recalled)
        return;
    const auto quoted = std::find_if(messages.begin(), messages.end(),
                                     [&](const MessageRecord& m) { return m.msgID == quoting->msgID; });
    if (quoted != messages.end() && quoted->recalled)
        quoting = *quoted;
}

// The new draft's URLs are read before it is moved into the state; files present in both drafts
// are kept.
void ChatComposerController::replaceAttachmentDraft(ComposerAttachmentDraft draft)
{
    const QList<QUrl> kept = draft.urls();
    const QList<QUrl> before = std::exchange(m_page.state.attachmentDraft, std::move(draft)).urls();
    removePastedFiles(before, kept);
}

// The URLs may include the user's own files: removePastedFile leaves alone what is not in a pasted
// folder under the root.
int ChatComposerController::addToAttachmentDraft(const QList<QUrl>& urls)
{
    const int added = m_page.state.attachmentDraft.add(urls);
    // A pasted image the draft turned away (over the limit) is not kept either.
    removePastedFiles(urls, m_page.state.attachmentDraft.urls());
    return added;
}

// A file on the clipboard is spared even after its chip is gone, so a cut picture can still be
// pasted back.
void ChatComposerController::removePastedFiles(const QList<QUrl>& urls, const QList<QUrl>& kept)
{
    for (const QUrl& url : urls) {
        if (!kept.contains(url) && !m_copiedFiles.contains(url))
            ComposerPaste::removePastedFile(url);
    }
}

void ChatComposerController::filesCopied(const QList<QUrl>& urls)
{
    // The clipboard names only these now: a pasted picture cut before them goes.
    removePastedFiles(std::exchange(m_copiedFiles, urls), m_page.state.attachmentDraft.urls() + urls);
}

// False tells the editor to carry on with its own fallback. That happens for an empty list and for
// a single pasted picture that did not fit; other files count as received even if the draft turned
// some away.
bool ChatComposerController::receiveFiles(const QList<QUrl>& urls)
{
    if (urls.isEmpty())
        return false;
    const bool picture = urls.size() == 1 && ComposerPaste::isPastedFile(urls.front());
    addToAttachmentDraft(urls);
    // A pasted picture the full draft had no room for is not taken: the editor then puts in the
    // text it came with. Files it has no room for are left out as before.
    if (picture && !m_page.state.attachmentDraft.urls().contains(urls.front()))
        return false;
    m_page.state.composerFocused = true;
    m_page.render();
    return true;
}

// Takes files alone: a clipboard holding just a picture changes nothing here.
void ChatComposerController::pasteFiles(const QMimeData* data)
{
    const QList<QUrl> files = ComposerPasteboardIntake::fileURLs(data);
    if (files.isEmpty())
        return;
    addToAttachmentDraft(files);
    m_page.render();
}

void ChatComposerController::addImportedFiles(const QList<QUrl>& urls)
{
    // Reset for an empty list too, so a cancelled import also closes the importer.
    m_page.state.showingFileImporter = false;
    if (!urls.isEmpty()) {
        addToAttachmentDraft(urls);
        m_page.state.composerFocused = true;
    }
    m_page.render();
}

// Each file is checked before any is added: with three files and the second unreadable, none is
// attached and a picture in the same drop is left out too. True still goes back, because the drop
// was answered with a banner.
bool ChatComposerController::handleDrop(const QMimeData* data)
{
    const ChatDropDelegate::Items items = ChatDropDelegate::items(data);
    if (items.isEmpty())
        return false;
    QList<QUrl> urls;
    for (const QUrl& url : items.files) {
        const QFileInfo file(url.toLocalFile());
        if (!file.exists() || !file.isReadable()) {
            m_page.model->setBanner(
                AppBanner::warning(tr("无法读取拖入的文件：") + tr("“%1”不存在或无法读取").arg(file.fileName())));
            return true;
        }
        urls.append(url);
    }
    if (!urls.isEmpty()) {
        addToAttachmentDraft(urls);
        m_page.state.composerFocused = true;
        m_page.render();
    }
    if (items.image)
        materializeDroppedImage(*items.image);
    return true;
}

// The image is decoded, converted and written on a worker thread; the drop was taken already.
// An image that cannot be written is skipped silently.
void ChatComposerController::materializeDroppedImage(ComposerPaste::ImageData image)
{
    const QString root = ComposerPaste::defaultRoot();
    m_droppedImages->write(std::move(image), root,
                           [this](const std::optional<QUrl>& written, const QString&) { receivePicture(written); });
}

// Runs when the worker is done, after the drop itself has returned, so it sets the focus and
// renders on its own.
void ChatComposerController::receivePicture(const std::optional<QUrl>& file)
{
    if (!file)
        return;
    addToAttachmentDraft({*file});
    m_page.state.composerFocused = true;
    m_page.render();
}

// Worked out from the current draft and members on each call, so there is no stored list that
// could go stale.
std::vector<ContactRecord> ChatComposerController::mentionCandidates() const
{
    return MentionRules::candidates(m_page.state.draft, m_page.model->groupMembersForSelected());
}

// Goes through the same candidates as mentionMove, so the row shown as highlighted is the one
// mentionSelect inserts.
std::optional<ContactRecord> ChatComposerController::highlightedMention() const
{
    return MentionRules::highlighted(mentionCandidates(), m_page.state.selectedMention);
}

bool ChatComposerController::mentionPickerVisible() const
{
    return MentionRules::pickerVisible(m_page.state.mentionDismissed, m_page.state.draft,
                                       m_page.model->groupMembersForSelected());
}

// An empty result leaves the highlight where it was and skips the render.
void ChatComposerController::mentionMove(int step)
{
    const auto next = MentionRules::move(mentionCandidates(), m_page.state.selectedMention, step);
    if (!next)
        return;
    m_page.state.selectedMention = next;
    m_page.render();
}

void ChatComposerController::mentionSelect()
{
    if (const auto candidate = highlightedMention())
        insertMention(*candidate);
}

void ChatComposerController::mentionDismiss()
{
    m_page.state.mentionDismissed = true;
    m_page.render();
}

// The conditions are tested again because a click or key may arrive after the draft or the members
// have changed; without an open mention query nothing is inserted.
void ChatComposerController::insertMention(const ContactRecord& candidate)
{
    ChatViewState& state = m_page.state;
    if (state.mentionDismissed || !MentionRules::query(state.draft) || m_page.model->groupMembersForSelected().empty())
        return;
    const QString name = candidate.displayName();
    const auto draft = MentionRules::insert(state.draft, name);
    if (!draft)
        return;
    // The name and the user are recorded before editDraft, whose prune step then checks them
    // against the new draft. Added afterwards, they would miss that check.
    state.mentionNames.insert(candidate.userID, name);
    state.mentionedUsers.insert(candidate.userID);
    editDraft(*draft);
    state.selectedMention.reset();
    state.composerFocused = true;
    // editDraft has already rendered, but before the focus was requested, so a second render is
    // needed to pass that on.
    m_page.render();
}

} // namespace tessarin

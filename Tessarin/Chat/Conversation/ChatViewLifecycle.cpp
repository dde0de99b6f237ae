// The conversation page over time: appearing, the per-conversation start, draft saving,
// read marks, typing hooks and window focus.

#include "Tessarin/Chat/Conversation/ChatView.h"

#include "Tessarin/Chat/Conversation/Composer.h"
#include "Tessarin/Chat/Conversation/ConversationServices.h"
#include "Tessarin/Chat/Conversation/DraftSaveQueue.h"
#include "Tessarin/Chat/Conversation/MentionRules.h"
#include "Tessarin/Chat/ReadAloud/MessageReadAloud.h"
#include "Tessarin/Editor/MessageEditor.h"
#include "Tessarin/Editor/PastedImageWriter.h"
#include "Tessarin/Model/AppModel.h"

#include <QPointer>
#include <QShowEvent>

namespace tessarin {

namespace {

void enterComposer(AppModel* model, ConversationServices* services, const ConversationID& id)
{
    // The page itself makes its conversation the visible one; the typing feature only records
    // the entry into its activation window.
    model->setVisibleConversation(id);
    if (services)
        services->noteComposerEntered(id);
}

QCoro::Task<void> markRead(QPointer<AppModel> model)
{
    if (model)
        co_await model->markConversationRead();
}

} // namespace

void ChatView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (event->spontaneous())
        return;
    if (window() != this)
        window()->installEventFilter(this);
    if (!m_appeared) {
        m_appeared = true;
        appear();
    }
    if (!m_conversationTaskRan)
        runConversationTask();
}

void ChatView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (event->spontaneous() || !m_appeared)
        return;
    m_appeared = false;
    disappear();
}

void ChatView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // A switch of appearance: the rows built in the old one are built again.
    if (event->type() == QEvent::PaletteChange && m_timeline)
        refreshTimeline();
}

void ChatView::appear()
{
    if (!isActive())
        return;
    enterComposer(m_model, m_services, m_conversationID);
    m_state.followLatest = !m_model->historyAnchor() || m_state.followLatest;
    // Messages that came while another section was in front are on screen again: read now,
    // else the badge stays on the open chat until another one is chosen.
    if (m_conversationTaskRan)
        markRead(m_model);
}

void ChatView::runConversationTask()
{
    if (!isActive())
        return;
    m_conversationTaskRan = true;
    cancelRecording();
    replaceAttachmentDraft({});
    enterComposer(m_model, m_services, m_conversationID);
    QString draft;
    for (const ConversationRecord& record : m_model->conversations()) {
        if (record.convID == m_conversationID) {
            draft = record.draft.value_or(QString());
            break;
        }
    }
    m_state.draft = draft;
    m_state.draftLoaded = true;
    m_state.quoting.reset();
    m_state.mentionedUsers.clear();
    m_state.mentionNames.clear();
    m_state.selectedMention.reset();
    m_state.mentionDismissed = true;
    m_state.composerFocused = true;
    applyHandover();
    render();
    markRead(m_model);
}

void ChatView::disappear()
{
    cancelRecording();
    if (m_readAloud && m_readAloud->conversationID() == m_conversationID)
        m_readAloud->stop();
    if (m_services) {
        m_services->updateOutgoingTyping(m_conversationID);
        m_services->resetTypingActivation(m_conversationID);
    }
    if (m_model->visibleConversation() == m_conversationID)
        m_model->setVisibleConversation(std::nullopt);
}

void ChatView::editDraft(const QString& text)
{
    if (text == m_state.draft)
        return;
    const QString previous = m_state.draft;
    m_state.draft = text;
    draftChanged(previous);
}

void ChatView::draftChanged(const QString&)
{
    m_state.mentionDismissed = false;
    m_state.selectedMention.reset();
    m_state.mentionedUsers = MentionRules::prune(m_state.mentionedUsers, m_state.mentionNames, m_state.draft);
    if (m_state.draftLoaded)
        saveDraft(m_state.draft);
    render();
}

void ChatView::saveDraft(const QString& text)
{
    if (!m_draftSaving)
        m_draftSaving = std::make_shared<DraftSaveQueue>();
    DraftSaveQueue::save(m_draftSaving, m_model, m_conversationID, text);
}

std::unique_ptr<ChatComposerHandover> ChatView::handOver()
{
    // Leaving first: the successor makes the conversation the visible one, and this page's
    // later destruction must not take that back.
    if (m_appeared) {
        m_appeared = false;
        disappear();
    }
    auto handover = std::make_unique<ChatComposerHandover>(m_conversationID);
    if (m_handover) {
        handover = std::move(m_handover); // never shown: pass on what it was given
    } else if (m_state.draftLoaded) {
        handover->draft = m_state.draft;
        handover->attachments = std::exchange(m_state.attachmentDraft, {});
        handover->quoting = m_state.quoting;
        handover->mentionedUsers = m_state.mentionedUsers;
        handover->mentionNames = m_state.mentionNames;
        handover->copiedFiles = m_copiedFiles;
        handover->carryPictures(*m_droppedImages);
        handover->carryPictures(m_composer->editor()->pastedImages());
    }
    handover->draftSaving = m_draftSaving;
    return handover;
}

void ChatView::adopt(std::unique_ptr<ChatComposerHandover> handover)
{
    if (!handover || handover->conversationID != m_conversationID)
        return;
    if (handover->draftSaving)
        m_draftSaving = handover->draftSaving;
    m_handover = std::move(handover);
    if (m_conversationTaskRan) {
        applyHandover();
        render();
    }
}

void ChatView::applyHandover()
{
    const std::unique_ptr<ChatComposerHandover> handover = std::move(m_handover);
    if (!handover || !handover->draft)
        return;
    m_state.draft = *handover->draft;
    m_copiedFiles = handover->copiedFiles;
    replaceAttachmentDraft(std::exchange(handover->attachments, {}));
    m_state.quoting = handover->quoting;
    m_state.mentionedUsers = handover->mentionedUsers;
    m_state.mentionNames = handover->mentionNames;
    // They come in as if pasted here: a picture that gives no file or finds no room in the
    // draft leaves the text it came with.
    if (handover->pictures)
        m_composer->editor()->adoptPastedImages(*handover->pictures);
}

void ChatView::newMessageArrived()
{
    QPointer<ChatView> view(this);
    QMetaObject::invokeMethod(
        this,
        [view] {
            if (view && view->isActive() && view->m_appeared)
                markRead(view->m_model);
        },
        Qt::QueuedConnection);
}

void ChatView::setComposerFocused(bool focused)
{
    if (m_state.composerFocused == focused)
        return;
    m_state.composerFocused = focused;
    if (!focused && m_services)
        m_services->updateOutgoingTyping(m_conversationID);
}

void ChatView::windowBecameKey()
{
    if (isActive())
        enterComposer(m_model, m_services, m_conversationID);
}

void ChatView::windowResignedKey()
{
    if (!m_services)
        return;
    m_services->updateOutgoingTyping(m_conversationID);
    m_services->resetTypingActivation(m_conversationID);
}

void ChatView::sheetEnded()
{
    if (!isActive())
        return;
    m_state.composerFocused = true;
    render();
}

} // namespace tessarin

// The conversation page over time: appearing, the per-conversation start, draft saving,
// read marks, typing hooks and window focus.

#include "Tessarin/Chat/Conversation/ChatView.h"

#include "Tessarin/Chat/Conversation/ConversationServices.h"
#include "Tessarin/Chat/Conversation/MentionRules.h"
#include "Tessarin/Chat/ReadAloud/MessageReadAloud.h"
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
    // One save at a time and only the newest text waits, so an older write can never land
    // after a newer one.
    if (m_savingDraft) {
        m_pendingDraftSave = text;
        return;
    }
    m_savingDraft = true;
    [](QPointer<ChatView> view, QPointer<AppModel> model, ConversationID id, QString draft) -> QCoro::Task<void> {
        std::optional<QString> value;
        if (!draft.isEmpty())
            value = draft;
        if (model)
            co_await model->saveDraft(value, id);
        if (!view)
            co_return;
        view->m_savingDraft = false;
        if (auto next = std::exchange(view->m_pendingDraftSave, std::nullopt))
            view->saveDraft(*next);
    }(QPointer<ChatView>(this), QPointer<AppModel>(m_model), m_conversationID, text);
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

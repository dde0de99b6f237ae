/*
 * Turns showing, hiding and window focus into calls that set the visible conversation, mark
 * messages read and update typing. Two flags steer this: m_appeared pairs each appear() with one
 * disappear(), and m_conversationTaskRan lets the start work (draft, render, read mark) run once,
 * on the first show that finds the page active.
 */
#include "Tessarin/Chat/Conversation/ChatPresence.h"

#include "Tessarin/Chat/Conversation/ChatComposerController.h"
#include "Tessarin/Chat/Conversation/ChatPageContext.h"
#include "Tessarin/Chat/Conversation/ChatRecordingController.h"
#include "Tessarin/Chat/Conversation/ConversationServices.h"
#include "Tessarin/Chat/ReadAloud/MessageReadAloud.h"
#include "Tessarin/Model/AppModel.h"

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

ChatPresence::ChatPresence(ChatPageContext& page, ChatComposerController* composing, ChatRecordingController* recording,
                           MessageReadAloud* readAloud, QObject* parent)
    : QObject(parent), m_page(page), m_composing(composing), m_recording(recording), m_readAloud(readAloud)
{
}

void ChatPresence::shown()
{
    // The flag goes up even when appear() returns early on an inactive page, so a repeated shown()
    // does not enter again until hidden() lowers it.
    if (!m_appeared) {
        m_appeared = true;
        appear();
    }
    if (!m_conversationTaskRan)
        runConversationTask();
}

void ChatPresence::hidden()
{
    if (!m_appeared)
        return;
    m_appeared = false;
    disappear();
}

void ChatPresence::leave() { hidden(); }

// On the first show m_conversationTaskRan is still false, so the read mark is left to
// runConversationTask(), which shown() calls next.
void ChatPresence::appear()
{
    if (!m_page.isActive())
        return;
    enterComposer(m_page.model, m_page.services, m_page.conversationID);
    // Without a history anchor this becomes true; with one, the earlier value is kept, so a reader
    // who was back in the history stays there.
    m_page.state.followLatest = !m_page.model->historyAnchor() || m_page.state.followLatest;
    // Messages that came while another section was in front are on screen again: read now,
    // else the badge stays on the open chat until another one is chosen.
    if (m_conversationTaskRan)
        markRead(m_page.model);
}

void ChatPresence::runConversationTask()
{
    if (!m_page.isActive())
        return;
    // Set only past the active check, so an inactive page tries again at the next shown().
    m_conversationTaskRan = true;
    m_recording->cancelRecording();
    enterComposer(m_page.model, m_page.services, m_page.conversationID);
    m_composing->loadDraft();
    m_page.render();
    markRead(m_page.model);
}

void ChatPresence::disappear()
{
    m_recording->cancelRecording();
    // Reading aloud that belongs to another conversation goes on.
    if (m_readAloud && m_readAloud->conversationID() == m_page.conversationID)
        m_readAloud->stop();
    if (m_page.services) {
        m_page.services->updateOutgoingTyping(m_page.conversationID);
        m_page.services->resetTypingActivation(m_page.conversationID);
    }
    // Another page may have made its own conversation visible by now, and that must not be
    // cleared.
    if (m_page.model->visibleConversation() == m_page.conversationID)
        m_page.model->setVisibleConversation(std::nullopt);
}

void ChatPresence::newMessageArrived()
{
    // The read mark waits for a later turn of the event loop, and the conditions are tested then,
    // because the page may be hidden or gone in between.
    QPointer<ChatPresence> presence(this);
    QMetaObject::invokeMethod(
        this,
        [presence] {
            if (presence && presence->m_page.isActive() && presence->m_appeared)
                markRead(presence->m_page.model);
        },
        Qt::QueuedConnection);
}

void ChatPresence::setComposerFocused(bool focused)
{
    if (m_page.state.composerFocused == focused)
        return;
    m_page.state.composerFocused = focused;
    // Only losing the focus updates the outgoing typing; gaining it just records the state.
    if (!focused && m_page.services)
        m_page.services->updateOutgoingTyping(m_page.conversationID);
}

void ChatPresence::windowBecameKey()
{
    if (m_page.isActive())
        enterComposer(m_page.model, m_page.services, m_page.conversationID);
}

// Typing is reset without asking whether the page is active, and the visible conversation stays
// set.
void ChatPresence::windowResignedKey()
{
    if (!m_page.services)
        return;
    m_page.services->updateOutgoingTyping(m_page.conversationID);
    m_page.services->resetTypingActivation(m_page.conversationID);
}

} // namespace tessarin

/*
 * Works out the footer of an outgoing message from the states given to follow() and from two
 * delayed callbacks that flip flags. The signal reports flag flips, not state changes: going from
 * failed to pending alters footer() without emitting, so a caller of follow() should read footer()
 * afterwards as well.
 */
#include "Tessarin/Chat/Bubbles/MessageSendState.h"

#include <QPointer>

namespace tessarin {

MessageSendState::MessageSendState(std::shared_ptr<DelayScheduler> scheduler, QObject* parent)
    : QObject(parent), m_scheduler(std::move(scheduler))
{
}

void MessageSendState::set(bool& field, bool value)
{
    if (field == value)
        return;
    field = value;
    emit changed();
}

void MessageSendState::follow(MessageState state)
{
    // A repeated state must not restart the pending wait, or frequent refreshes could postpone the
    // notice forever.
    if (m_state == state)
        return;
    m_state = state;
    // A new run cancels the previous run's pending wait; the confirmation's end is never cancelled.
    m_pendingWait.reset();
    if (state == MessageState::failed)
        set(m_wasFailed, true);
    set(m_pendingTooLong, false);
    // The callbacks may run after this object is destroyed; the guarded pointer then reads null
    // and they do nothing.
    QPointer<MessageSendState> self(this);
    if (state == MessageState::pending) {
        m_pendingWait = m_scheduler->after(pendingDelay, [self] {
            if (self)
                self->set(self->m_pendingTooLong, true);
        });
        return;
    }
    // Failed, pending, sent shows the confirmation; pending, sent alone does not. Clearing the
    // flag keeps a following delivered from starting it a second time.
    if (m_wasFailed && (state == MessageState::sent || state == MessageState::delivered)) {
        set(m_wasFailed, false);
        set(m_showsSentConfirmation, true);
        m_confirmationEnd = m_scheduler->after(confirmationDuration, [self] {
            if (self)
                self->set(self->m_showsSentConfirmation, false);
        });
    }
}

void MessageSendState::forget()
{
    m_state.reset();
    m_pendingWait.reset();
    m_confirmationEnd.reset();
    // Assigned directly rather than through set(), so forgetting emits no signal.
    m_pendingTooLong = false;
    m_wasFailed = false;
    m_showsSentConfirmation = false;
}

MessageSendState::Footer MessageSendState::footer() const
{
    if (!m_state)
        return Footer::none;
    switch (*m_state) {
    case MessageState::pending: return m_pendingTooLong ? Footer::pending : Footer::none;
    case MessageState::failed: return Footer::failed;
    case MessageState::sent:
    case MessageState::delivered: return m_showsSentConfirmation ? Footer::sent : Footer::none;
    }
    return Footer::none;
}

} // namespace tessarin

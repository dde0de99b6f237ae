/*
 * Watches the coordinator's current call and, when its phase stops being live, starts a
 * cancellable wait on the clock that ends by clearing the call.
 */
#include "Tessarin/Model/EndedCallDismissal.h"

#include "Tessarin/Calls/EndedCallClearing.h"

#include <QPointer>

namespace tessarin {

EndedCallDismissal::EndedCallDismissal(std::shared_ptr<CallCoordinator> calls, std::shared_ptr<CallClock> clock,
                                       QObject* parent)
    : QObject(parent), m_calls(std::move(calls)), m_clock(std::move(clock))
{
    connect(m_calls.get(), &CallCoordinator::currentChanged, this, &EndedCallDismissal::follow);
    // A call that had already ended before the connection emits no further change, so the present
    // state is read once here.
    follow();
}

EndedCallDismissal::~EndedCallDismissal()
{
    if (m_pending)
        m_pending->cancel();
}

void EndedCallDismissal::follow()
{
    const std::optional<CallCoordinator::ActiveCall>& current = m_calls->current();
    const std::optional<Key> key = current ? std::optional<Key>(Key{current->callId, current->phase}) : std::nullopt;
    // A repeated signal for the same call and phase must not restart the wait.
    if (key == m_key)
        return;
    m_key = key;
    if (m_pending)
        m_pending->cancel();
    m_pending.reset();
    if (!key || key->phase.isLive())
        return;
    m_pending = newCancelToken();
    dismiss(waitMs(key->phase.reason), m_pending);
}

QCoro::Task<void> EndedCallDismissal::dismiss(qint64 waitMs, CallCancelToken token)
{
    const QPointer<EndedCallDismissal> self(this);
    std::shared_ptr<CallClock> clock = m_clock;
    co_await clock->sleep(waitMs, token);
    // A change of call or phase cancels this token, so an outdated wait clears nothing.
    if (!self || token->isCancelled())
        co_return;
    m_pending.reset();
    // A new live call that took the record meanwhile stays.
    clearEndedCall(*m_calls);
}

} // namespace tessarin

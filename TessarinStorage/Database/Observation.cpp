/*
 * Ends an observation, either by cutting the shared state off from the handle or by finishing once
 * with a last signal.
 */
#include "TessarinStorage/Database/Observation.h"

namespace tessarin {

Observation::Observation() : m_state(std::make_shared<detail::ObservationState>())
{
    m_state->receiver = this;
}

Observation::~Observation()
{
    detach();
}

void Observation::detach()
{
    std::lock_guard lock(m_state->mutex);
    m_state->receiver = nullptr;
    m_state->ended = true;
}

void Observation::finish(const QString& failure)
{
    if (m_finished)
        return;
    m_finished = true;
    m_failure = failure;
    emit updated();
    wakeWaiter();
}

void Observation::wakeWaiter()
{
    // The member is cleared before resuming, because the coroutine may await next() again and
    // store a new waiter.
    if (auto waiter = std::exchange(m_waiter, {}))
        waiter.resume();
}

} // namespace tessarin

/*
 * Queues session events for a reader: yield() and finish() change the state first and signal
 * afterwards, so a resumed next() finds the new state.
 */
#include "TessarinKit/Session/SessionEventStream.h"

#include <QPointer>

namespace tessarin {

SessionEventStream::SessionEventStream(QObject* parent)
    : QObject(parent)
{
}

void SessionEventStream::yield(SessionEvent event)
{
    if (m_finished)
        return;
    m_pending.push_back(std::move(event));
    // The oldest events go first: with 512 waiting, one more pushes out the front one.
    while (m_pending.size() > capacity)
        m_pending.pop_front();
    Q_EMIT changed();
    m_wakeup.wakeAll();
}

void SessionEventStream::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    Q_EMIT changed();
    m_wakeup.wakeAll();
}

std::optional<SessionEvent> SessionEventStream::takeNext()
{
    if (m_pending.empty())
        return std::nullopt;
    SessionEvent event = std::move(m_pending.front());
    m_pending.pop_front();
    return event;
}

QCoro::Task<std::optional<SessionEvent>> SessionEventStream::next()
{
    QPointer<SessionEventStream> self(this);
    // Tested again after every wake-up, since takeNext() may have emptied the queue meanwhile or
    // the stream may be gone.
    while (self && self->m_pending.empty() && !self->m_finished)
        co_await m_wakeup.wait();
    if (!self)
        co_return std::nullopt;
    co_return self->takeNext();
}

} // namespace tessarin

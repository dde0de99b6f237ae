/*
 * Passes connection events to pulling consumers through one bounded queue and emits each as a
 * signal too. Waiting consumers are woken after each push and when the stream ends.
 */
#include "TessarinCore/Connection/ChatConnectionEventStream.h"

#include <QPointer>

namespace tessarin {

QCoro::Task<std::optional<ChatConnectionEvent>> ChatConnectionEventStream::next()
{
    // The stream may be destroyed while this is suspended, so the guarded pointer is tested before
    // any member is touched again.
    QPointer<ChatConnectionEventStream> self(this);
    while (self && m_pending.empty() && !m_finished)
        co_await m_wakeup.wait();
    if (!self)
        co_return std::nullopt;
    co_return tryNext();
}

std::optional<ChatConnectionEvent> ChatConnectionEventStream::tryNext()
{
    if (m_pending.empty())
        return std::nullopt;
    ChatConnectionEvent event = std::move(m_pending.front());
    m_pending.pop_front();
    return event;
}

void ChatConnectionEventStream::cancel()
{
    if (m_finished)
        return;
    m_finished = true;
    // Cancelling drops what is queued, whereas finish() leaves it to be drained.
    m_pending.clear();
    emit finished();
    m_wakeup.wakeAll();
    emit cancelled();
}

void ChatConnectionEventStream::yield(const ChatConnectionEvent& event)
{
    if (m_finished)
        return;
    if (m_pending.size() == capacity)
        m_pending.pop_front();
    m_pending.push_back(event);
    emit eventYielded(event);
    m_wakeup.wakeAll();
}

void ChatConnectionEventStream::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    emit finished();
    m_wakeup.wakeAll();
}

} // namespace tessarin

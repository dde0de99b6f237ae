#pragma once

#include "TessarinCore/Connection/ChatConnectionEvent.h"
#include "TessarinCore/Connection/Wakeup.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <deque>
#include <optional>

namespace tessarin {

// The connection's event stream: every event is emitted as eventYielded() and kept in a queue
// for pulling consumers. The queue keeps the newest 256 undelivered events; older ones are
// dropped when the consumer falls behind, so yielding never waits.
class ChatConnectionEventStream : public QObject {
    Q_OBJECT
public:
    static constexpr std::size_t capacity = 256;

    ChatConnectionEventStream() = default;

    // The next event; nothing once the stream has finished and is drained.
    QCoro::Task<std::optional<ChatConnectionEvent>> next();
    std::optional<ChatConnectionEvent> tryNext();
    std::size_t pendingCount() const { return m_pending.size(); }
    bool isFinished() const { return m_finished; }

    // The consumer stops listening; the connection halts.
    void cancel();

    // Producer side.
    void yield(const ChatConnectionEvent& event);
    void finish();

signals:
    void eventYielded(const tessarin::ChatConnectionEvent& event);
    void finished();
    // The consumer called cancel().
    void cancelled();

private:
    std::deque<ChatConnectionEvent> m_pending;
    bool m_finished = false;
    Wakeup m_wakeup;
};

} // namespace tessarin

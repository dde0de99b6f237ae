#pragma once

#include "TessarinCore/Connection/Wakeup.h"
#include "TessarinKit/Session/SessionEvent.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <deque>
#include <optional>

namespace tessarin {

// The one stream through which the session reports to the application model. Producers never
// wait: when nobody reads, only the newest `capacity` undelivered events are kept.
class SessionEventStream : public QObject {
    Q_OBJECT
public:
    static constexpr std::size_t capacity = 512;

    explicit SessionEventStream(QObject* parent = nullptr);

    // Ignored once the stream is finished.
    void yield(SessionEvent event);
    void finish();
    bool isFinished() const { return m_finished; }

    std::size_t pendingCount() const { return m_pending.size(); }
    // The oldest undelivered event, without waiting.
    std::optional<SessionEvent> takeNext();
    // Waits for the next event; nothing once the stream is finished and drained.
    QCoro::Task<std::optional<SessionEvent>> next();

Q_SIGNALS:
    // A new event is waiting, or the stream finished.
    void changed();

private:
    std::deque<SessionEvent> m_pending;
    bool m_finished = false;
    Wakeup m_wakeup;
};

} // namespace tessarin

#pragma once

#include <QCoro/QCoroTask>

#include <chrono>
#include <stop_token>

namespace tessarin {

// Where the session reads the time and waits. Injected so tests drive the recall and typing
// windows, back-off and rotation without waiting on the wall clock.
class SessionClock {
public:
    virtual ~SessionClock() = default;
    // Wall-clock time in milliseconds since 1970.
    virtual qint64 nowMillis() const = 0;
    // Waits on a monotonic clock; returns false when the stop token ended the wait early.
    virtual QCoro::Task<bool> sleep(std::chrono::milliseconds duration, std::stop_token stop) = 0;
};

// The real clock and QTimer-based waits.
class SystemClock final : public SessionClock {
public:
    qint64 nowMillis() const override;
    QCoro::Task<bool> sleep(std::chrono::milliseconds duration, std::stop_token stop) override;
};

} // namespace tessarin

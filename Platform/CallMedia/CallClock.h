#pragma once

#include <QCoro/QCoroTask>
#include <QDateTime>

#include <coroutine>
#include <functional>
#include <memory>

namespace tessarin {

// The cancellation flag of one owned task. Cancelling wakes the task's current wait at once.
class CallCancellation {
public:
    void cancel();
    bool isCancelled() const { return m_cancelled; }
    // Called once, on the first cancel(); replaced by each wait.
    void setOnCancel(std::function<void()> onCancel) { m_onCancel = std::move(onCancel); }

private:
    bool m_cancelled = false;
    std::function<void()> m_onCancel;
};

using CallCancelToken = std::shared_ptr<CallCancellation>;

inline CallCancelToken newCancelToken()
{
    return std::make_shared<CallCancellation>();
}

// A one-shot wake-up a coroutine can await; fire() resumes the waiter from the event loop, never
// from inside the caller, so the waker's own state is settled first.
class CallWakeup : public std::enable_shared_from_this<CallWakeup> {
public:
    void fire();
    bool fired() const { return m_fired; }

    struct Awaiter {
        std::shared_ptr<CallWakeup> wakeup;
        bool await_ready() const noexcept { return wakeup->m_fired; }
        void await_suspend(std::coroutine_handle<> waiter) noexcept { wakeup->m_waiter = waiter; }
        void await_resume() const noexcept {}
    };

private:
    bool m_fired = false;
    std::coroutine_handle<> m_waiter;
};

inline CallWakeup::Awaiter operator co_await(const std::shared_ptr<CallWakeup>& wakeup)
{
    return {wakeup};
}

// Time for calls: the wall clock for records and logs, a monotonic clock that counts suspended
// time for waits. Injected so tests move time by hand.
class CallClock {
public:
    virtual ~CallClock() = default;
    virtual QDateTime now() const = 0;
    virtual qint64 monotonicMs() const = 0;
    // Waits ms milliseconds; false when the token was cancelled before or during the wait.
    virtual QCoro::Task<bool> sleep(qint64 ms, CallCancelToken token) = 0;
};

// The system clocks; waits count time the machine spent suspended.
class SystemCallClock final : public CallClock {
public:
    QDateTime now() const override;
    qint64 monotonicMs() const override;
    QCoro::Task<bool> sleep(qint64 ms, CallCancelToken token) override;
};

} // namespace tessarin

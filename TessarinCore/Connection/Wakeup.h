#pragma once

#include <QObject>

#include <coroutine>
#include <vector>

namespace tessarin {

// A point coroutines wait at until wakeAll(). Resumption is posted to the event loop, so the
// waker never runs a waiter's code inside its own call, and it is dropped when the Wakeup is
// destroyed first. Each waiter is resumed once, however often wakeAll() is called.
class Wakeup : public QObject {
public:
    struct Awaiter {
        Wakeup* wakeup;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> waiter) { wakeup->m_waiters.push_back(waiter); }
        void await_resume() const noexcept {}
    };

    Awaiter wait() { return Awaiter{this}; }

    void wakeAll()
    {
        for (std::coroutine_handle<> waiter : std::exchange(m_waiters, {}))
            QMetaObject::invokeMethod(this, [waiter] { waiter.resume(); }, Qt::QueuedConnection);
    }

private:
    std::vector<std::coroutine_handle<>> m_waiters;
};

} // namespace tessarin

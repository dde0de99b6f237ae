#pragma once

#include <QMetaObject>
#include <QObject>

#include <coroutine>

namespace tessarin {

// Resumes the awaiting coroutine from the event loop's queue of posted calls, after what was
// queued before it; never when `context` is gone by then.
struct PostedResume {
    QObject* context;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiter) const
    {
        QMetaObject::invokeMethod(context, [waiter] { waiter.resume(); }, Qt::QueuedConnection);
    }
    void await_resume() const noexcept {}
};

} // namespace tessarin

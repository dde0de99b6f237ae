#pragma once

#include <QObject>
#include <QPointer>

#include <coroutine>
#include <deque>

namespace tessarin {

// Lets asynchronous operations of one object run one at a time, in the order they started:
// `auto turn = co_await queue.next();` holds the turn until `turn` goes out of scope. The next
// waiter is resumed from the event loop, never inside the previous operation's stack.
class OperationQueue {
public:
    class Turn {
    public:
        explicit Turn(OperationQueue* queue) : m_queue(queue) {}
        Turn(Turn&& other) noexcept : m_queue(std::exchange(other.m_queue, nullptr)) {}
        Turn(const Turn&) = delete;
        Turn& operator=(const Turn&) = delete;
        Turn& operator=(Turn&&) = delete;
        ~Turn()
        {
            if (m_queue)
                m_queue->release();
        }

    private:
        OperationQueue* m_queue;
    };

    // `context` owns the queue; waiters are dropped, not resumed, once it is destroyed.
    explicit OperationQueue(QObject* context) : m_context(context) {}

    auto next()
    {
        struct Awaiter {
            OperationQueue& queue;
            bool await_ready()
            {
                if (queue.m_busy)
                    return false;
                queue.m_busy = true;
                return true;
            }
            void await_suspend(std::coroutine_handle<> waiter) { queue.m_waiters.push_back(waiter); }
            Turn await_resume() { return Turn(&queue); }
        };
        return Awaiter{*this};
    }

private:
    void release();

    QPointer<QObject> m_context;
    bool m_busy = false;
    std::deque<std::coroutine_handle<>> m_waiters;
};

} // namespace tessarin

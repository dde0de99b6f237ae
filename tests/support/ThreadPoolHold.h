#pragma once

#include <QSemaphore>
#include <QThreadPool>

#include <memory>

namespace tessarin::test {

// Keeps every thread of a pool (the global one unless named) busy until released, so work
// handed to the pool meanwhile waits. Awaiting a future that is already finished does not suspend, so without this
// a test cannot count on seeing the state "while the work runs": on a loaded machine the work
// may finish before the awaiting code gets there.
class ThreadPoolHold {
public:
    explicit ThreadPoolHold(QThreadPool* pool = QThreadPool::globalInstance())
    {
        m_threads = pool->maxThreadCount();
        for (int i = 0; i < m_threads; ++i)
            pool->start([gates = m_gates] {
                gates->started.release();
                gates->open.acquire();
            });
        m_gates->started.acquire(m_threads);
    }
    ~ThreadPoolHold() { release(); }
    ThreadPoolHold(const ThreadPoolHold&) = delete;
    ThreadPoolHold& operator=(const ThreadPoolHold&) = delete;

    void release()
    {
        if (m_released)
            return;
        m_released = true;
        m_gates->open.release(m_threads);
    }

private:
    struct Gates {
        QSemaphore started;
        QSemaphore open;
    };
    std::shared_ptr<Gates> m_gates = std::make_shared<Gates>();
    int m_threads = 0;
    bool m_released = false;
};

} // namespace tessarin::test

#pragma once

#include "TessarinCore/Connection/Wakeup.h"
#include "TessarinKit/Session/SessionClock.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace tessarin::test {

// A clock whose time moves only when the test advances it. Every sleep is recorded and ends
// when the time passes its deadline, or at once when its stop token is triggered.
class ManualClock final : public SessionClock {
public:
    ~ManualClock() override; // in tests/model/fakes: compiled once, not in every test file
    qint64 nowMillis() const override { return m_now; }

    QCoro::Task<bool> sleep(std::chrono::milliseconds duration, std::stop_token stop) override
    {
        if (stop.stop_requested())
            co_return false;
        requested.push_back(duration);
        auto waiter = std::make_shared<Waiter>();
        waiter->deadline = m_now + duration.count();
        m_waiters.push_back(waiter);
        {
            std::stop_callback onStop(stop, [w = waiter.get()] {
                w->cancelled = true;
                w->wakeup.wakeAll();
            });
            co_await waiter->wakeup.wait();
        }
        std::erase(m_waiters, waiter);
        co_return !waiter->cancelled;
    }

    void advance(std::chrono::milliseconds by)
    {
        m_now += by.count();
        for (const auto& waiter : m_waiters) {
            if (waiter->deadline <= m_now)
                waiter->wakeup.wakeAll();
        }
    }

    std::size_t pendingSleeps() const { return m_waiters.size(); }

    std::vector<std::chrono::milliseconds> requested;

private:
    struct Waiter {
        qint64 deadline = 0;
        bool cancelled = false;
        Wakeup wakeup;
    };
    qint64 m_now = 1'700'000'000'000;
    std::vector<std::shared_ptr<Waiter>> m_waiters;
};

} // namespace tessarin::test

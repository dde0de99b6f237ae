#pragma once

#include "TessarinCore/Connection/DelayScheduler.h"

#include <algorithm>
#include <vector>

namespace tessarin::test {

// A scheduler whose delays run only when the test fires them, so no test waits on real time.
class ManualScheduler final : public DelayScheduler {
public:
    struct Entry {
        std::chrono::milliseconds delay;
        std::function<void()> fire;
        std::shared_ptr<bool> alive;
    };

    std::unique_ptr<DelayHandle> schedule(std::chrono::milliseconds delay, std::function<void()> fire) override
    {
        auto alive = std::make_shared<bool>(true);
        m_entries.push_back(Entry{delay, std::move(fire), alive});
        return std::make_unique<Handle>(alive);
    }

    // Delays still waiting to run, in the order they were scheduled.
    std::vector<std::chrono::milliseconds> pending() const
    {
        std::vector<std::chrono::milliseconds> out;
        for (const Entry& entry : m_entries) {
            if (*entry.alive)
                out.push_back(entry.delay);
        }
        return out;
    }

    // Runs the first waiting delay within [from, to]; false when there is none.
    bool fire(std::chrono::milliseconds from, std::chrono::milliseconds to)
    {
        for (Entry& entry : m_entries) {
            if (*entry.alive && entry.delay >= from && entry.delay <= to) {
                *entry.alive = false;
                auto fire = entry.fire;
                fire();
                return true;
            }
        }
        return false;
    }
    bool fire(std::chrono::milliseconds exactly) { return fire(exactly, exactly); }

private:
    struct Handle final : DelayHandle {
        explicit Handle(std::shared_ptr<bool> alive) : alive(std::move(alive)) {}
        ~Handle() override { *alive = false; }
        std::shared_ptr<bool> alive;
    };

    std::vector<Entry> m_entries;
};

} // namespace tessarin::test

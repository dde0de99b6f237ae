#pragma once

#include <functional>
#include <memory>

namespace tessarin {

// Runs an action on the main thread after a delay. Dropping the returned handle cancels the
// action; tests put a manual clock in place of the timer.
class DelayScheduler {
public:
    using Handle = std::shared_ptr<void>;
    virtual ~DelayScheduler() = default;
    virtual Handle after(int milliseconds, std::function<void()> action) = 0;

    // The scheduler over Qt's timers.
    static std::shared_ptr<DelayScheduler> timers();
};

} // namespace tessarin

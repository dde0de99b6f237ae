#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace tessarin {

// A pending delay. Destroying the handle guarantees that its callback never runs; that is
// safe from inside the callback too.
class DelayHandle {
public:
    virtual ~DelayHandle() = default;
};

// Runs callbacks after a delay on the calling thread's event loop. The connection takes its
// back-off, heartbeat and handshake time-out from here, so tests can drive time by hand.
class DelayScheduler {
public:
    virtual ~DelayScheduler() = default;
    virtual std::unique_ptr<DelayHandle> schedule(std::chrono::milliseconds delay, std::function<void()> fire) = 0;

    // Real time, on Qt timers.
    static DelayScheduler& system();
};

} // namespace tessarin

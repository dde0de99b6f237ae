#pragma once

#include "TessarinCore/Connection/DelayScheduler.h"
#include "TessarinCore/Connection/Wakeup.h"


#include <chrono>
#include <memory>

namespace tessarin {

// One back-off wait of the chat connection, over when the delay has passed or it was cut short.
class BackoffSleeper {
public:
    BackoffSleeper(DelayScheduler& scheduler, std::chrono::milliseconds delay)
    {
        m_delay = scheduler.schedule(delay, [this] { end(false); });
    }
    void cutShort() { end(true); }

    bool isOver() const { return m_over; }
    bool wasCutShort() const { return m_cutShort; }
    Wakeup::Awaiter untilOver() { return m_wakeup.wait(); }

private:
    void end(bool cutShort)
    {
        if (m_over)
            return;
        m_over = true;
        m_cutShort = cutShort;
        m_delay.reset();
        m_wakeup.wakeAll();
    }

    std::unique_ptr<DelayHandle> m_delay;
    bool m_over = false;
    bool m_cutShort = false;
    Wakeup m_wakeup;
};

} // namespace tessarin

#include "TessarinCore/Connection/DelayScheduler.h"

#include <QTimer>

namespace tessarin {

namespace {
class TimerDelay final : public DelayHandle {
public:
    TimerDelay(std::chrono::milliseconds delay, std::function<void()> fire)
    {
        // The timer keeps its own copies, so the handle may go away while it runs.
        QTimer::singleShot(delay, [alive = m_alive, fire = std::move(fire)] {
            if (*alive)
                fire();
        });
    }
    ~TimerDelay() override { *m_alive = false; }

private:
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

class SystemScheduler final : public DelayScheduler {
public:
    std::unique_ptr<DelayHandle> schedule(std::chrono::milliseconds delay, std::function<void()> fire) override
    {
        return std::make_unique<TimerDelay>(delay, std::move(fire));
    }
};
} // namespace

DelayScheduler& DelayScheduler::system()
{
    static SystemScheduler scheduler;
    return scheduler;
}

} // namespace tessarin

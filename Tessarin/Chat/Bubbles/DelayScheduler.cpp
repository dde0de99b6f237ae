/*
 * Runs each delayed action on its own single-shot QTimer and returns that timer as the handle. The
 * timer is also the connection's context and holds the action, so dropping the handle frees both.
 */
#include "Tessarin/Chat/Bubbles/DelayScheduler.h"

#include <QTimer>

namespace tessarin {

namespace {

class TimerScheduler final : public DelayScheduler {
public:
    Handle after(int milliseconds, std::function<void()> action) override
    {
        auto timer = std::make_shared<QTimer>();
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(timer.get(), &QTimer::timeout, timer.get(), [action = std::move(action)] { action(); });
        timer->start(milliseconds);
        return timer;
    }
};

} // namespace

std::shared_ptr<DelayScheduler> DelayScheduler::timers()
{
    return std::make_shared<TimerScheduler>();
}

} // namespace tessarin

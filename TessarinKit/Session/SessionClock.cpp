#include "TessarinKit/Session/SessionClock.h"

#include "TessarinCore/Connection/Wakeup.h"

#include <QDateTime>
#include <QTimer>

namespace tessarin {

namespace {
// The timer and the wake-up of one wait. It is deleted from the event loop after the wait
// resumed, never from inside its own timer or wake-up call.
struct PendingSleep : QObject {
    QTimer timer;
    Wakeup wakeup;
};
} // namespace

qint64 SystemClock::nowMillis() const
{
    return QDateTime::currentMSecsSinceEpoch();
}

QCoro::Task<bool> SystemClock::sleep(std::chrono::milliseconds duration, std::stop_token stop)
{
    if (stop.stop_requested())
        co_return false;
    auto* pending = new PendingSleep;
    pending->timer.setSingleShot(true);
    pending->timer.setTimerType(Qt::CoarseTimer);
    QObject::connect(&pending->timer, &QTimer::timeout, &pending->wakeup, [pending] { pending->wakeup.wakeAll(); });
    {
        // A stop request ends the wait at once; it may come from any thread.
        std::stop_callback onStop(stop, [pending] {
            QMetaObject::invokeMethod(
                pending, [pending] { pending->timer.stop(); pending->wakeup.wakeAll(); }, Qt::QueuedConnection);
        });
        pending->timer.start(duration);
        co_await pending->wakeup.wait();
    }
    pending->deleteLater();
    co_return !stop.stop_requested();
}

} // namespace tessarin

#include "TessarinKit/Session/SessionClock.h"

#include <QCoro/QCoroSignal>
#include <QDateTime>
#include <QTimer>

#include <memory>

namespace tessarin {

qint64 SystemClock::nowMillis() const
{
    return QDateTime::currentMSecsSinceEpoch();
}

QCoro::Task<bool> SystemClock::sleep(std::chrono::milliseconds duration, std::stop_token stop)
{
    if (stop.stop_requested())
        co_return false;
    auto timer = std::make_unique<QTimer>();
    timer->setSingleShot(true);
    timer->setTimerType(Qt::CoarseTimer);
    QTimer* raw = timer.get();
    // A stop request ends the wait at once; the timer lives on the main thread, so the
    // request is forwarded there.
    std::stop_callback onStop(stop, [raw] {
        QMetaObject::invokeMethod(raw, [raw] { raw->start(0); }, Qt::QueuedConnection);
    });
    timer->start(duration);
    co_await qCoro(raw, &QTimer::timeout);
    co_return !stop.stop_requested();
}

} // namespace tessarin

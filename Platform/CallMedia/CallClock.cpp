/*
 * Supplies call waits that can be cancelled and that count suspended time. A sleep registers a
 * CallWakeup with its cancel token and a timer; whichever fires first resumes the coroutine
 * through the event loop. A token holds one callback, so it serves one wait at a time.
 */
#include "Platform/CallMedia/CallClock.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <ctime>

namespace tessarin {

void CallCancellation::cancel()
{
    if (m_cancelled)
        return;
    m_cancelled = true;
    // The callback is moved out before it runs, so it can register another without overwriting
    // itself.
    if (auto onCancel = std::move(m_onCancel)) {
        m_onCancel = nullptr;
        onCancel();
    }
}

void CallWakeup::fire()
{
    if (m_fired)
        return;
    // Set even without a waiter, so a later co_await continues at once.
    m_fired = true;
    if (!m_waiter)
        return;
    const std::coroutine_handle<> waiter = std::exchange(m_waiter, {});
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [waiter] { waiter.resume(); }, Qt::QueuedConnection);
}

QDateTime SystemCallClock::now() const
{
    return QDateTime::currentDateTimeUtc();
}

qint64 SystemCallClock::monotonicMs() const
{
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return static_cast<qint64>(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000;
}

QCoro::Task<bool> SystemCallClock::sleep(qint64 ms, CallCancelToken token)
{
    const qint64 deadline = monotonicMs() + ms;
    // Timers stop while the machine sleeps; waking every second re-reads the boot-time clock.
    constexpr qint64 slice = 1000;
    // A sleep of 2500 ms takes slices of 1000, 1000 and about 500; zero or less returns at once.
    while (!token->isCancelled()) {
        const qint64 remaining = deadline - monotonicMs();
        if (remaining <= 0)
            break;
        auto wakeup = std::make_shared<CallWakeup>();
        token->setOnCancel([wakeup] { wakeup->fire(); });
        QTimer timer;
        timer.setSingleShot(true);
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout, [wakeup] { wakeup->fire(); });
        timer.start(static_cast<int>(std::min(remaining, slice)));
        co_await wakeup;
    }
    token->setOnCancel(nullptr);
    co_return !token->isCancelled();
}

} // namespace tessarin

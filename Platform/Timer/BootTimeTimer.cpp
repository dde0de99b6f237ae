/*
 * Provides a one-shot timer on CLOCK_BOOTTIME, which keeps counting while the machine is
 * suspended. A timerfd becomes readable at expiry, and a socket notifier turns that into the
 * timeout signal, so the owning thread needs a running event loop. The static sleep builds on
 * this: the coroutine parks its handle in a helper object, and the timer or a stop request queues
 * its resumption.
 */
#include "Platform/Timer/BootTimeTimer.h"

#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <coroutine>
#include <cstdint>
#include <memory>
#include <system_error>

#include <sys/timerfd.h>
#include <unistd.h>

namespace tessarin {

BootTimeTimer::BootTimeTimer(QObject* parent) : QObject(parent)
{
    m_fd = timerfd_create(CLOCK_BOOTTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    if (m_fd < 0)
        throw std::system_error(errno, std::generic_category(), "timerfd_create(CLOCK_BOOTTIME)");
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    m_notifier->setEnabled(false);
    QObject::connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        std::uint64_t expirations = 0;
        // Reading takes the expiry count and makes the descriptor unreadable again. If the timer
        // was restarted or stopped after it became readable, the non-blocking read fails and this
        // activation is ignored.
        if (::read(m_fd, &expirations, sizeof expirations) != sizeof expirations)
            return;
        // Disabled before the signal, so that a slot calling start() again does not have its
        // notifier switched off afterwards.
        m_notifier->setEnabled(false);
        Q_EMIT timeout();
    });
}

BootTimeTimer::~BootTimeTimer()
{
    // Deleted before the descriptor is closed, so the notifier does not watch a closed or reused
    // number.
    delete m_notifier;
    ::close(m_fd);
}

void BootTimeTimer::start(std::chrono::milliseconds delay)
{
    // A zero expiry would disarm the timer: wait at least a nanosecond.
    const long long nanos = std::max<long long>(std::chrono::nanoseconds(delay).count(), 1);
    // The interval stays zero, so the timer fires once; starting again replaces a pending expiry.
    itimerspec spec{};
    // tv_nsec must stay below one billion: 1500 ms becomes 1 s and 500,000,000 ns.
    spec.it_value.tv_sec = time_t(nanos / 1'000'000'000);
    spec.it_value.tv_nsec = long(nanos % 1'000'000'000);
    if (timerfd_settime(m_fd, 0, &spec, nullptr) != 0)
        throw std::system_error(errno, std::generic_category(), "timerfd_settime");
    m_notifier->setEnabled(true);
}

void BootTimeTimer::stop()
{
    // An all-zero expiry disarms the timer.
    itimerspec spec{};
    timerfd_settime(m_fd, 0, &spec, nullptr);
    m_notifier->setEnabled(false);
}

namespace {

// Where the sleeping coroutine waits: resumed once, on the event loop, by the timer or the stop.
struct SleepPoint : QObject {
    std::coroutine_handle<> waiter;
    void resumeLater()
    {
        if (!waiter)
            return;
        // Queued because the resumed coroutine destroys the timer, whose signal may still be in
        // progress.
        QMetaObject::invokeMethod(this, [this] {
            // Timer and stop can both queue a resumption; the exchange empties the handle, so the
            // second finds nothing to resume.
            if (std::coroutine_handle<> h = std::exchange(waiter, {}))
                h.resume();
        }, Qt::QueuedConnection);
    }
    struct Awaiter {
        SleepPoint* point;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> h) { point->waiter = h; }
        void await_resume() const noexcept {}
    };
};

} // namespace

// Gives true once the timer has fired, even if a stop also arrives before the coroutine resumes,
// and false when only the stop came.
QCoro::Task<bool> BootTimeTimer::sleep(std::chrono::milliseconds delay, std::stop_token stop)
{
    if (stop.stop_requested())
        co_return false;
    auto timer = std::make_unique<BootTimeTimer>();
    auto point = std::make_unique<SleepPoint>();
    bool fired = false;
    QObject::connect(timer.get(), &BootTimeTimer::timeout, point.get(), [&fired, p = point.get()] {
        fired = true;
        p->resumeLater();
    });
    timer->start(delay);
    {
        // Called on the thread that stops; the resumption is queued to this one.
        std::stop_callback onStop(stop, [p = point.get()] {
            QMetaObject::invokeMethod(p, [p] { p->resumeLater(); }, Qt::QueuedConnection);
        });
        // A stop requested since the first check runs the callback inside its constructor, but the
        // queued call is handled only after this suspension has stored the handle. Leaving the
        // block waits for a callback still running on another thread, so the helper object
        // outlives it.
        co_await SleepPoint::Awaiter{point.get()};
    }
    co_return fired;
}

} // namespace tessarin

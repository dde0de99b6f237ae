#pragma once

// The longest time the calling thread's event loop could not run a 1 ms timer while the meter
// runs: in wall time (what a window shows, a busy machine's scheduling included) and in the
// thread's own processor time (the work the thread did between two turns of its event loop).

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <time.h>

#include <algorithm>

namespace tessarin::test {

class MainThreadStallMeter {
public:
    MainThreadStallMeter()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
    }
    // Starts afresh: what came before is forgotten.
    void start()
    {
        m_clock.start();
        m_last = 0;
        m_lastCpu = threadCpuNanoseconds();
        m_longest = 0;
        m_longestCpu = 0;
        m_timer.start();
    }
    void stop()
    {
        m_timer.stop();
        tick();
    }
    double longestMillis() const { return double(m_longest) / 1e6; }
    double longestWorkMillis() const { return double(m_longestCpu) / 1e6; }

    static qint64 threadCpuNanoseconds()
    {
        timespec now {};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
    }

private:
    void tick()
    {
        const qint64 now = m_clock.nsecsElapsed();
        const qint64 cpu = threadCpuNanoseconds();
        m_longest = std::max(m_longest, now - m_last);
        m_longestCpu = std::max(m_longestCpu, cpu - m_lastCpu);
        m_last = now;
        m_lastCpu = cpu;
    }

    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_lastCpu = 0;
    qint64 m_longest = 0;
    qint64 m_longestCpu = 0;
};

} // namespace tessarin::test

#pragma once

// One stretch of a benchmark as the window's thread lives it: the longest time its event loop
// could not run a 1 ms timer (wall time, and the thread's own processor time in that gap), how
// many gaps passed a frame (16 ms) and 50 ms, and the thread's processor time over the stretch.

#include "tests/support/MainThreadStallMeter.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <cstdio>

namespace tessarin::bench {

class MainThreadPhase {
public:
    MainThreadPhase()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
    }
    void start()
    {
        m_wall.start();
        m_cpu = test::MainThreadStallMeter::threadCpuNanoseconds();
        m_last = 0;
        m_over16 = m_over50 = 0;
        m_stalls.start();
        m_timer.start();
    }
    // Stops and prints one line.
    void stop(const char* name)
    {
        tick();
        m_timer.stop();
        m_stalls.stop();
        const double cpu = double(test::MainThreadStallMeter::threadCpuNanoseconds() - m_cpu) / 1e6;
        std::printf("  %-30s wall %7.0f ms  main-thread CPU %7.0f ms  longest gap %6.1f ms (its work %6.1f ms)  "
                    "gaps >16 ms %4d, >50 ms %3d\n",
                    name, double(m_wall.elapsed()), cpu, m_stalls.longestMillis(), m_stalls.longestWorkMillis(),
                    m_over16, m_over50);
        std::fflush(stdout);
    }

private:
    void tick()
    {
        const qint64 now = m_wall.elapsed();
        m_over16 += now - m_last > 16 ? 1 : 0;
        m_over50 += now - m_last > 50 ? 1 : 0;
        m_last = now;
    }

    QTimer m_timer;
    QElapsedTimer m_wall;
    qint64 m_cpu = 0;
    qint64 m_last = 0;
    int m_over16 = 0, m_over50 = 0;
    test::MainThreadStallMeter m_stalls;
};

} // namespace tessarin::bench

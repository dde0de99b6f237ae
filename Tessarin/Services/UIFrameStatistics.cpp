/*
 * Collects the gaps between display callbacks and turns them into figures. record() adds the gap
 * since the previous callback and counts late ones, and reset() starts a sample, optionally with
 * the time from which the first gap is measured. summary() reads the sample without changing it.
 */
#include "Tessarin/Services/UIFrameStatistics.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace tessarin {

void UIFrameStatistics::record(double t, double e)
{
    if (!std::isfinite(t))
        return;
    if (lastTime && *lastTime < t) {
        const double interval = t - *lastTime;
        intervals.push_back(interval);
        // With 1/60 s expected, a gap of 60 ms is 3.6 intervals, rounded to 4, so 3 callbacks
        // count as missed.
        if (e > 0 && std::isfinite(e) && 1.5 * e < interval)
            missedCallbacks += std::max(int(std::lround(interval / e)) - 1, 0);
        if (interval >= 0.05)
            ++hitches;
    }
    // A time that goes backwards adds no gap but becomes the new starting point.
    lastTime = t;
}

void UIFrameStatistics::reset(std::optional<double> start)
{
    lastTime = start;
    intervals.clear();
    missedCallbacks = 0;
    hitches = 0;
}

double UIFrameStatistics::sampleSeconds() const
{
    return std::accumulate(intervals.begin(), intervals.end(), 0.0);
}

QHash<QString, double> UIFrameStatistics::summary() const
{
    const std::size_t n = intervals.size();
    const double sum = sampleSeconds();
    if (n == 0 || sum <= 0)
        return {};
    std::vector<double> sorted = intervals;
    std::sort(sorted.begin(), sorted.end());
    // Nearest rank, counted from 0: 50 gaps give ceil(47.5) - 1 = 47, the 48th smallest.
    const std::size_t rank = std::size_t(std::max(std::ceil(0.95 * double(n)) - 1, 0.0));
    return {
        {QStringLiteral("callback_fps"), double(n) / sum},
        {QStringLiteral("p95_interval_ms"), sorted[rank] * 1000},
        {QStringLiteral("max_interval_ms"), sorted.back() * 1000},
        {QStringLiteral("estimated_missed_callbacks"), double(missedCallbacks)},
        {QStringLiteral("hitches_over_50ms"), double(hitches)},
        {QStringLiteral("sample_seconds"), sum},
        {QStringLiteral("callback_count"), double(n)},
    };
}

} // namespace tessarin

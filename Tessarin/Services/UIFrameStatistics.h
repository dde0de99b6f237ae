#pragma once

#include <QHash>
#include <QString>

#include <optional>
#include <vector>

namespace tessarin {

// One sample of display callbacks: the gaps between them, estimated missed callbacks and
// hitches of 50 ms or more. Resetting keeps the storage, so a running monitor does not allocate.
struct UIFrameStatistics {
    std::optional<double> lastTime;
    std::vector<double> intervals;
    int missedCallbacks = 0;
    int hitches = 0;

    // A callback at time t (seconds) for a frame the display expected every e seconds.
    void record(double t, double expectedInterval);
    void reset(std::optional<double> start = std::nullopt);
    double sampleSeconds() const;
    // The seven figures of the sample; empty when there is nothing to report.
    QHash<QString, double> summary() const;
};

} // namespace tessarin

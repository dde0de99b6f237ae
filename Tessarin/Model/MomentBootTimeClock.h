#pragma once

#include "Platform/Timer/BootTimeTimer.h"
#include "TessarinKit/Session/SessionClock.h"

#include <QDateTime>

namespace tessarin {

// The clock of the moments poll and change notices in production: waits go on through suspend.
class MomentBootTimeClock final : public SessionClock {
public:
    qint64 nowMillis() const override { return QDateTime::currentMSecsSinceEpoch(); }
    QCoro::Task<bool> sleep(std::chrono::milliseconds duration, std::stop_token stop) override
    {
        return BootTimeTimer::sleep(duration, std::move(stop));
    }
};

} // namespace tessarin

#pragma once

#include "Platform/CallMedia/CallMediaStats.h"

#include <QList>
#include <QString>
#include <QVariantMap>

namespace tessarin {

// A statistics report in the shape peers and tools know: statistics by id, each with a type and
// values (numbers and texts). The engine fills one from its own counters; mediaStats() condenses it.
struct CallStatsReport {
    struct Statistic {
        QString id;
        QString type;
        QVariantMap values;
    };
    QList<Statistic> statistics;

    const Statistic* find(const QString& id) const;
};

CallMediaStats mediaStats(const CallStatsReport& report);

// The media security rule: only the two AES-GCM suites are acceptable ("SRTP_" prefix ignored).
bool isAcceptedSrtpSuite(const QString& suite);

// Checks the SRTP suite once per engine, on the first sample that names one.
class SrtpSuiteCheck {
public:
    enum class Verdict { deliver, reject };
    // Logs the suite when it is first seen, and the refusal.
    Verdict check(const CallMediaStats& sample);
    bool checked() const { return m_checked; }

private:
    bool m_checked = false;
};

} // namespace tessarin

#pragma once

#include <QByteArray>
#include <QList>

#include <optional>

namespace tessarin {

// The parts of a compound RTCP packet the engine uses: sender and receiver reports.
struct RtcpReportBlock {
    quint32 ssrc = 0;
    quint8 fractionLost = 0;
    qint32 cumulativeLost = 0;
    quint32 highestSequence = 0;
    quint32 jitter = 0;
    quint32 lastSenderReport = 0; // middle 32 bits of the NTP time of the last SR received
    quint32 delaySinceLastSenderReport = 0; // in 1/65536 s

    bool operator==(const RtcpReportBlock&) const = default;
};

struct RtcpReport {
    quint32 senderSsrc = 0;
    bool isSenderReport = false;
    quint64 ntpTime = 0; // sender reports only
    quint32 rtpTime = 0;
    quint32 packetCount = 0;
    quint32 octetCount = 0;
    QList<RtcpReportBlock> blocks;

    bool operator==(const RtcpReport&) const = default;

    QByteArray serialize() const;
};

// Reads every SR and RR of a compound packet; other packet types are skipped. Throws
// CallMediaError for malformed input.
QList<RtcpReport> parseRtcp(const QByteArray& data);

} // namespace tessarin

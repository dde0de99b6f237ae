/*
 * Carries the condensed figures that mediaStats() draws from a report; an empty optional means the
 * report did not give the value, while the packet counts fall back to 0.
 */
#pragma once

#include <QString>

#include <optional>

namespace tessarin {

// One statistics sample of a call's media.
struct CallMediaStats {
    std::optional<double> rttMs;
    std::optional<double> packetLossPercent;
    std::optional<bool> usingRelay;
    std::optional<QString> srtpCipher;
    qint64 receivedAudioPackets = 0;
    qint64 sentAudioPackets = 0;
    std::optional<QString> localCandidateType;
    std::optional<QString> remoteCandidateType;

    bool operator==(const CallMediaStats&) const = default;
};

} // namespace tessarin

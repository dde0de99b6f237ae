/*
 * Condenses a statistics report into one CallMediaStats and judges the SRTP suite it names.
 * mediaStats() finds the transport, follows it to the selected candidate pair and on to both
 * candidates, then adds up the audio RTP counters. Values are read through helpers that treat a
 * missing or wrongly typed entry as absent, so a partial report still gives a sample.
 * SrtpSuiteCheck then looks at the cipher of such samples.
 */
#include "Platform/CallMedia/CallStatsReport.h"

#include "Platform/Logging/LogCategories.h"

#include <cmath>

namespace tessarin {

namespace {
// Texts are refused even when they hold digits, since QVariant would otherwise convert them. Bool
// counts as a number, which lets the "selected" flag be true or 1.
bool isNumber(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Bool:
        return true;
    default:
        return false;
    }
}

std::optional<QString> text(const QVariantMap& values, const QString& key)
{
    const auto it = values.find(key);
    if (it == values.end() || it->typeId() != QMetaType::QString)
        return std::nullopt;
    return it->toString();
}

double numberOrZero(const QVariantMap& values, const QString& key)
{
    const auto it = values.find(key);
    return it != values.end() && isNumber(*it) ? it->toDouble() : 0.0;
}

// "mediaType" is consulted only when "kind" is absent or not a text. With neither, the stream does
// not count as audio.
bool isAudio(const CallStatsReport::Statistic& statistic)
{
    std::optional<QString> kind = text(statistic.values, QStringLiteral("kind"));
    if (!kind)
        kind = text(statistic.values, QStringLiteral("mediaType"));
    return kind == QStringLiteral("audio");
}

// Empty when the id is missing, names no statistic, or that statistic has no type text.
std::optional<QString> candidateType(const CallStatsReport& report, const std::optional<QString>& candidateId)
{
    if (!candidateId)
        return std::nullopt;
    const CallStatsReport::Statistic* candidate = report.find(*candidateId);
    return candidate ? text(candidate->values, QStringLiteral("candidateType")) : std::nullopt;
}

// Lets through only the four ICE candidate types, so a sample never carries an unknown word.
std::optional<QString> keptType(const std::optional<QString>& type)
{
    static const QList<QString> kept = {QStringLiteral("host"), QStringLiteral("srflx"), QStringLiteral("prflx"),
                                        QStringLiteral("relay")};
    return type && kept.contains(*type) ? type : std::nullopt;
}
} // namespace

const CallStatsReport::Statistic* CallStatsReport::find(const QString& id) const
{
    for (const Statistic& statistic : statistics) {
        if (statistic.id == id)
            return &statistic;
    }
    return nullptr;
}

CallMediaStats mediaStats(const CallStatsReport& report)
{
    const CallStatsReport::Statistic* transport = nullptr;
    for (const auto& statistic : report.statistics) {
        if (statistic.type == QLatin1String("transport")) {
            transport = &statistic;
            break;
        }
    }
    const CallStatsReport::Statistic* pair = nullptr;
    if (transport) {
        if (const auto pairId = text(transport->values, QStringLiteral("selectedCandidatePairId")))
            pair = report.find(*pairId);
    }
    // Without a usable pair id on the transport, the first candidate pair flagged as selected is
    // taken instead.
    if (!pair) {
        for (const auto& statistic : report.statistics) {
            const auto selected = statistic.values.find(QStringLiteral("selected"));
            if (statistic.type == QLatin1String("candidate-pair") && selected != statistic.values.end()
                && isNumber(*selected) && selected->toDouble() != 0) {
                pair = &statistic;
                break;
            }
        }
    }

    std::optional<QString> localType;
    std::optional<QString> remoteType;
    std::optional<double> roundTrip;
    if (pair) {
        localType = candidateType(report, text(pair->values, QStringLiteral("localCandidateId")));
        remoteType = candidateType(report, text(pair->values, QStringLiteral("remoteCandidateId")));
        const auto rtt = pair->values.find(QStringLiteral("currentRoundTripTime"));
        if (rtt != pair->values.end() && isNumber(*rtt))
            roundTrip = rtt->toDouble();
    }

    double lost = 0;
    double received = 0;
    double sent = 0;
    // Counters are summed over all audio streams in the report, not just the first.
    for (const auto& statistic : report.statistics) {
        if (statistic.type == QLatin1String("inbound-rtp") && isAudio(statistic)) {
            lost += numberOrZero(statistic.values, QStringLiteral("packetsLost"));
            received += numberOrZero(statistic.values, QStringLiteral("packetsReceived"));
        } else if (statistic.type == QLatin1String("outbound-rtp") && isAudio(statistic)) {
            sent += numberOrZero(statistic.values, QStringLiteral("packetsSent"));
        }
    }

    CallMediaStats stats;
    // The report gives seconds: 0.045 becomes 45 ms.
    if (roundTrip)
        stats.rttMs = *roundTrip * 1000;
    // 5 lost and 95 received give 5 percent. With no packets counted the value stays empty, which
    // also avoids dividing by zero.
    if (lost + received > 0)
        stats.packetLossPercent = lost / (lost + received) * 100;
    // One known end is enough for an answer; with neither known the value stays empty rather than
    // false.
    if (localType || remoteType)
        stats.usingRelay = localType == QStringLiteral("relay") || remoteType == QStringLiteral("relay");
    if (transport)
        stats.srtpCipher = text(transport->values, QStringLiteral("srtpCipher"));
    stats.receivedAudioPackets = static_cast<qint64>(std::trunc(received));
    stats.sentAudioPackets = static_cast<qint64>(std::trunc(sent));
    stats.localCandidateType = keptType(localType);
    stats.remoteCandidateType = keptType(remoteType);
    return stats;
}

bool isAcceptedSrtpSuite(const QString& suite)
{
    QStringView name = suite;
    // "SRTP_AEAD_AES_128_GCM" loses its first five characters and then matches; the comparison is
    // exact, including case.
    if (name.startsWith(QLatin1String("SRTP_")))
        name = name.mid(5);
    return name == QLatin1String("AEAD_AES_256_GCM") || name == QLatin1String("AEAD_AES_128_GCM");
}

SrtpSuiteCheck::Verdict SrtpSuiteCheck::check(const CallMediaStats& sample)
{
    // Samples without a suite pass and leave the check open for a later one.
    if (!sample.srtpCipher || m_checked)
        return Verdict::deliver;
    // Set before the verdict, so reject is returned at most once and the caller has to act on it
    // then.
    m_checked = true;
    qCInfo(log::call, "SRTP 套件 %s", qUtf8Printable(*sample.srtpCipher));
    if (isAcceptedSrtpSuite(*sample.srtpCipher))
        return Verdict::deliver;
    qCCritical(log::call, "SRTP 套件不合规，挂断: %s", qUtf8Printable(*sample.srtpCipher));
    return Verdict::reject;
}

} // namespace tessarin

/*
 * Reads and writes one call candidate as JSON and filters received lists of them. fromJson checks
 * only presence and type; the limits on length, form and index apply in sanitized, so a received
 * list has to pass through it before use.
 */
#include "TessarinKit/Payload/CallCandidate.h"

#include "TessarinKit/Payload/PayloadJson.h"

namespace tessarin {

namespace {
constexpr qsizetype maxCandidates = 20;
constexpr qsizetype maxLineBytes = 512;
constexpr qsizetype maxMidBytes = 16;
constexpr qint64 maxMediaIndex = 7;

bool acceptable(const CallCandidate& candidate)
{
    // Measured in UTF-8 bytes, not in QString characters.
    const QByteArray line = candidate.c.toUtf8();
    if (line.isEmpty() || line.size() > maxLineBytes)
        return false;
    if (!line.startsWith("candidate:"))
        return false;
    // A candidate must remain one attribute line; a line break would add further lines wherever it
    // is written out.
    if (line.contains('\n') || line.contains('\r'))
        return false;
    if (candidate.mid && candidate.mid->toUtf8().size() > maxMidBytes)
        return false;
    return candidate.idx >= 0 && candidate.idx <= maxMediaIndex;
}
} // namespace

QJsonObject CallCandidate::toJson() const
{
    QJsonObject object;
    object.insert(QStringLiteral("c"), c);
    payloadjson::putOptional(object, QStringLiteral("mid"), mid);
    object.insert(QStringLiteral("idx"), idx);
    return object;
}

CallCandidate CallCandidate::fromJson(const QJsonObject& object)
{
    CallCandidate candidate;
    candidate.c = payloadjson::requiredString(object, QStringLiteral("c"));
    candidate.mid = payloadjson::optionalString(object, QStringLiteral("mid"));
    candidate.idx = payloadjson::requiredInteger(object, QStringLiteral("idx"));
    return candidate;
}

QList<CallCandidate> CallCandidate::sanitized(const QList<CallCandidate>& candidates)
{
    QList<CallCandidate> kept;
    // A list of 21 is dropped, not cut to 20. The caller gets the same empty result as when no
    // candidate passes.
    if (candidates.isEmpty() || candidates.size() > maxCandidates)
        return kept;
    for (const CallCandidate& candidate : candidates) {
        if (acceptable(candidate))
            kept.append(candidate);
    }
    return kept;
}

size_t qHash(const CallCandidate& candidate, size_t seed) noexcept
{
    // has_value() goes in as well, so that an absent mid and an empty one, which compare unequal,
    // feed the hash differently.
    return qHashMulti(seed, candidate.c, candidate.mid.value_or(QString()), candidate.mid.has_value(),
                      candidate.idx);
}

} // namespace tessarin

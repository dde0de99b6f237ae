/*
 * Turns call effects and events into short text for the messages of failing tests. An effect is
 * dispatched on its variant alternative to a lambda that formats its fields, with small helpers
 * for timers, tones and candidate lists. Ids are cut to 8 characters and descriptions to 12, so
 * two effects that differ only beyond the cut print the same although they compare unequal.
 */
#include "CallTestPrinting.h"

#include <QStringList>

namespace tessarin {

namespace {
// The enum value is used directly as the index, so the names must stay in the order of CallTimer,
// with one entry for each of its values.
QString timerName(CallTimer timer)
{
    static const char* names[] = {"outgoing", "incoming", "connecting", "disconnected", "ringingHint", "restart"};
    return QString::fromLatin1(names[static_cast<int>(timer)]);
}

// Depends on the order of CallTone in the same way.
QString toneName(CallTone tone)
{
    static const char* names[] = {"ringback", "busy", "ended"};
    return QString::fromLatin1(names[static_cast<int>(tone)]);
}

// Keeps 16 characters of each candidate, so "candidate:1 1 udp" prints as "candidate:1 1 ud". An
// empty list prints as "[]", and the other candidate fields are not shown.
QString candidates(const QList<CallICECandidate>& cands)
{
    QStringList parts;
    for (const auto& c : cands)
        parts << c.c.left(16);
    return QStringLiteral("[") + parts.join(u',') + QStringLiteral("]");
}

// Inherits from all the lambdas and brings their call operators into one overload set, from which
// std::visit picks by argument type. Without the using declaration the call would be ambiguous.
template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};
// Lets the template arguments be deduced from the lambdas in the braces, whose types cannot be
// written out.
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;
} // namespace

QString describe(const CallEffect& effect)
{
    using E = CallEffect;
    // There is no catch-all lambda, so a new kind of effect does not compile here until it gets
    // its own. Each lambda must return QString, because std::visit needs one common return type.
    return std::visit(
        Overloaded{
            [](const E::AcceptOffer& e) { return QStringLiteral("acceptOffer(%1)").arg(e.sdp.left(12)); },
            [](const E::AcceptAnswer& e) { return QStringLiteral("acceptAnswer(%1)").arg(e.sdp.left(12)); },
            [](const E::SendInvite& e) {
                // The overload of arg that takes several strings accepts only strings and fills %1
                // to %3 in one pass; the number goes into %4 through a second call.
                return QStringLiteral("sendInvite(%1,%2,%3,%4)").arg(e.callId.left(8), e.peer.left(8), e.sdp.left(12)).arg(e.expiresAt);
            },
            [](const E::SendAnswer& e) {
                return QStringLiteral("sendAnswer(%1,%2,%3)").arg(e.callId.left(8), e.peer.left(8), e.sdp.left(12));
            },
            [](const E::SendRinging& e) { return QStringLiteral("sendRinging(%1,%2)").arg(e.callId.left(8), e.peer.left(8)); },
            [](const E::SendCandidates& e) {
                return QStringLiteral("sendCandidates(%1,%2,%3)").arg(e.callId.left(8), e.peer.left(8), candidates(e.cands));
            },
            [](const E::SendNegotiate& e) {
                return QStringLiteral("sendNegotiate(%1,%2,%3,%4,%5)")
                    .arg(e.callId.left(8), e.peer.left(8), e.sdp.left(12), e.sdpType)
                    .arg(e.seq);
            },
            [](const E::AddRemoteCandidates& e) { return QStringLiteral("addRemoteCandidates(%1)").arg(candidates(e.cands)); },
            [](const E::StartRestart& e) { return QStringLiteral("startRestart(%1)").arg(e.seq); },
            [](const E::AcceptRestartOffer& e) {
                return QStringLiteral("acceptRestartOffer(%1,%2)").arg(e.sdp.left(12)).arg(e.seq);
            },
            [](const E::AcceptRestartAnswer& e) { return QStringLiteral("acceptRestartAnswer(%1)").arg(e.sdp.left(12)); },
            [](const E::PlayTone& e) { return QStringLiteral("playTone(%1)").arg(toneName(e.tone)); },
            [](const E::SendHangup& e) {
                // A hangup without a target device prints "-" in the last place, which sets it
                // apart from one aimed at a device.
                return QStringLiteral("sendHangup(%1,%2,%3,%4)")
                    .arg(e.callId.left(8), e.peer.left(8), e.reason, e.toDevice.value_or(QStringLiteral("-")).left(8));
            },
            [](const E::SendCallLog& e) {
                return QStringLiteral("sendCallLog(%1,%2,%3,%4)").arg(e.callId.left(8), e.peer.left(8), e.outcome).arg(e.durationSec);
            },
            [](const E::StartTimer& e) { return QStringLiteral("startTimer(%1,%2)").arg(timerName(e.timer)).arg(e.seconds); },
            [](const E::CancelTimer& e) { return QStringLiteral("cancelTimer(%1)").arg(timerName(e.timer)); },
            [](const E::ReportEnded& e) {
                return QStringLiteral("reportEnded(%1,%2)").arg(callEndReasonName(e.reason), e.callUUID.left(8));
            },
            [](const E::PrepareMedia&) { return QStringLiteral("prepareMedia"); },
            [](const E::CreateOffer&) { return QStringLiteral("createOffer"); },
            [](const E::CloseMedia&) { return QStringLiteral("closeMedia"); },
            [](const E::StopTone&) { return QStringLiteral("stopTone"); },
            [](const E::EnableCallAudio&) { return QStringLiteral("enableCallAudio"); },
            [](const E::StartRinging&) { return QStringLiteral("startRinging"); },
            [](const E::StopRinging&) { return QStringLiteral("stopRinging"); },
            [](const E::ReportIncoming&) { return QStringLiteral("reportIncoming"); },
            [](const E::ReportOutgoing&) { return QStringLiteral("reportOutgoing"); },
            [](const E::ReportOutgoingConnected&) { return QStringLiteral("reportOutgoingConnected"); },
        },
        effect.value);
}

QString describe(const CallEvent& event)
{
    // Prints only the position of the alternative in the variant, without any fields. The number
    // shifts if the alternatives are reordered.
    return QStringLiteral("event#%1").arg(event.value.index());
}

} // namespace tessarin

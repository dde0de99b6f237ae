/*
 * Drives one voice call by feeding events to the state machine and carrying out what it answers.
 * An event enters dispatch(), the machine updates its call, publishState() rebuilds the snapshot
 * screens read, and run() then performs the returned effects. The user actions check that the call
 * is live and then either ask the system bridge, when one is set, or dispatch an event themselves.
 * The machine's call is the source of truth; mute, speaker, stats and audio devices exist only in
 * the snapshot and are carried from one rebuild to the next.
 */
#include "Tessarin/Calls/CallCoordinator.h"

#include "Platform/Logging/LogCategories.h"
#include "Tessarin/Calls/CallIds.h"
#include "TessarinCore/Text/LineBreakCharacters.h"

#include <map>

namespace tessarin {

namespace {
// The non-empty lines of a description, split at every kind of line break it may carry.
QList<QStringView> descriptionLines(const QString& sdp)
{
    // The views point into the caller's string, so sdp must outlive the returned list.
    QList<QStringView> lines;
    const QStringView text(sdp);
    qsizetype start = 0;
    // The index runs one past the last character, so a final line without a trailing break is
    // still collected.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const bool end = i == text.size();
        const QChar c = end ? QChar() : text[i];
        if (!end && !isLineBreak(c.unicode()))
            continue;
        // Neighbouring breaks leave nothing between them and add no entry: "a\r\nb" gives "a" and
        // "b".
        if (i > start)
            lines.append(text.mid(start, i - start));
        start = i + 1;
    }
    return lines;
}
} // namespace

// The tone player is built from the members, not from the dependencies, whose values have been
// moved out by then. This relies on m_soundFolder and m_soundOutput being declared before
// m_tonePlayer.
CallCoordinator::CallCoordinator(Dependencies dependencies, QObject* parent)
    : QObject(parent),
      displayName([](const UserID& user) { return user.shortHex(); }),
      m_session(std::move(dependencies.session)),
      m_engineFactory(std::move(dependencies.engineFactory)),
      m_clock(std::move(dependencies.clock)),
      m_soundOutput(std::move(dependencies.soundOutput)),
      m_soundFolder(std::move(dependencies.soundFolder)),
      m_tonePlayer(m_soundFolder, m_soundOutput)
{
}

CallCoordinator::~CallCoordinator()
{
    // Owned waits end at once; their tasks find the coordinator gone and do nothing.
    for (auto& [timer, token] : m_timers)
        token->cancel();
    // These tokens are null while no such task is pending, hence the check.
    for (const CallCancelToken& token : {m_ringingTask, m_candidateTask, m_zeroPacketsTask}) {
        if (token)
            token->cancel();
    }
    for (const CallCancelToken& token : m_deferredInvites)
        token->cancel();
    if (m_ringSound)
        m_ringSound->stop();
    if (m_engine)
        m_engine->close();
}

void CallCoordinator::setCurrent(std::optional<ActiveCall> value)
{
    // The comparison covers every field of ActiveCall, so a change in the stats alone also
    // notifies observers.
    if (value == m_current)
        return;
    // Stored before the signal, so a slot that reads current() already sees the new value.
    m_current = std::move(value);
    emit currentChanged();
}

// Asks the machine rather than the snapshot. Tasks call it again after a wait, because the call
// may have ended or been replaced meanwhile; a missing id is never live.
bool CallCoordinator::isLive(const std::optional<QString>& callId) const
{
    return callId && machine.call && machine.call->callId == *callId && machine.call->phase.isLive();
}

QCoro::Task<void> CallCoordinator::startCall(UserID peer)
{
    // An ended call that is still published also blocks a new one, until machine.call is reset and
    // publishState() has run.
    if (m_current)
        co_return;
    // The call id is 32 lower-case hex digits without hyphens; the UUID keeps its hyphens, and
    // publishState() parses it back into a QUuid.
    const QString callId = QUuid::createUuid().toString(QUuid::Id128).toLower();
    const QString callUUID = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const CallEvent event = CallEvent::Start{callId, callUUID, peer.hex()};
    co_await dispatch(event);
}

QCoro::Task<CallEffects> CallCoordinator::dispatch(CallEvent event)
{
    // Copied because handle() changes the machine's call in place, and the steps below compare
    // before with after.
    const std::optional<CallStateMachine::Call> previous = machine.call;
    const CallEffects effects = machine.handle(event, m_clock->now());

    const std::optional<QString> previousId = previous ? std::optional(previous->callId) : std::nullopt;
    const std::optional<QString> currentId = machine.call ? std::optional(machine.call->callId) : std::nullopt;
    // The counters and the warning flag belong to one call. The vanished call is logged before
    // they are reset and before publishState() replaces its stats.
    if (previousId != currentId) {
        // An outgoing call that vanished without ending (it gave way to a simultaneous call).
        if (previous && previous->phase.kind == CallPhase::Kind::outgoing)
            logDiagnostics(*previous, CallEndReason::cancelled);
        m_localCandidateCount = 0;
        m_remoteCandidateCount = 0;
        m_warnedZeroPackets = false;
    }

    // Remote candidates count only when the effects show that the machine took the description.
    // For an invite the sign is a SendRinging for the same call and peer, so an invite that was
    // turned away does not distort the count.
    if (const auto* invite = event.as<CallEvent::Invite>()) {
        if (effects.contains(CallEffect(CallEffect::SendRinging{invite->callId, invite->peer})))
            m_remoteCandidateCount += candidateCount(invite->sdp);
    } else if (const auto* answer = event.as<CallEvent::Answer>()) {
        if (effects.contains(CallEffect(CallEffect::AcceptAnswer{answer->sdp})))
            m_remoteCandidateCount += candidateCount(answer->sdp);
    } else if (const auto* negotiate = event.as<CallEvent::Negotiate>()) {
        if (!effects.isEmpty())
            m_remoteCandidateCount += candidateCount(negotiate->sdp);
    }

    // Observers learn of the new phase before any effect of it runs.
    publishState();

    // Logs once per ending: a later event that leaves the same call in the same ended phase adds
    // no second line.
    if (machine.call && machine.call->phase.isEnded()) {
        const bool alreadyEnded = previous && previous->callId == machine.call->callId
            && previous->phase == machine.call->phase;
        if (!alreadyEnded)
            logDiagnostics(*machine.call, machine.call->phase.reason);
    }

    co_await run(effects, currentId);
    co_return effects;
}

// Rebuilds the snapshot from the machine's call. Each path also reports activity, so
// onActivityChange follows the published state.
void CallCoordinator::publishState()
{
    if (!machine.call) {
        setCurrent(std::nullopt);
        reportActivityIfChanged();
        return;
    }
    const CallStateMachine::Call& call = *machine.call;
    const std::optional<UserID> peer = userFromHex(call.peer);
    const QUuid callUUID(call.callUUID);
    // A peer or UUID that cannot be parsed is published as no call at all, although the machine
    // still holds one.
    if (!peer || callUUID.isNull()) {
        setCurrent(std::nullopt);
        reportActivityIfChanged();
        return;
    }
    ActiveCall snapshot;
    snapshot.callId = call.callId;
    snapshot.callUUID = callUUID;
    snapshot.peer = *peer;
    snapshot.direction = call.direction;
    snapshot.phase = call.phase;
    snapshot.connectedAt = call.connectedAt;
    // The machine does not know these values. Without the copy, every event would reset the mute
    // flag on screen; a call with another id starts from the defaults.
    if (m_current && m_current->callId == call.callId) {
        snapshot.muted = m_current->muted;
        snapshot.speakerOn = m_current->speakerOn;
        snapshot.stats = m_current->stats;
        snapshot.audio = m_current->audio;
    }
    snapshot.remoteRinging = call.remoteRinging;
    snapshot.ringingHintExpired = call.ringingHintExpired;
    snapshot.reconnecting = call.phase.kind == CallPhase::Kind::active && call.disconnectedAt.has_value();
    setCurrent(snapshot);
    reportActivityIfChanged();
}

void CallCoordinator::reportActivityIfChanged()
{
    const bool active = m_current && m_current->phase.isLive();
    if (active == m_lastReportedActivity)
        return;
    // Updated before the callback, so a callback that leads back here does not report the same
    // change twice.
    m_lastReportedActivity = active;
    if (onActivityChange)
        onActivityChange(active);
}

// With a bridge the answer is only requested and no event is dispatched here; without one, Accept
// goes straight to the machine.
QCoro::Task<void> CallCoordinator::accept()
{
    if (!m_current || !isLive(m_current->callId))
        co_return;
    if (systemBridge) {
        systemBridge->requestAnswer(m_current->callUUID);
        co_return;
    }
    const CallEvent event = CallEvent::Accept{};
    co_await dispatch(event);
}

// The bridge receives the same requestEnd as from hangUp(); only the direct path tells Decline and
// HangUp apart.
QCoro::Task<void> CallCoordinator::decline()
{
    if (!m_current || !isLive(m_current->callId))
        co_return;
    if (systemBridge) {
        systemBridge->requestEnd(m_current->callUUID);
        co_return;
    }
    const CallEvent event = CallEvent::Decline{};
    co_await dispatch(event);
}

QCoro::Task<void> CallCoordinator::hangUp()
{
    if (!m_current || !isLive(m_current->callId))
        co_return;
    if (systemBridge) {
        systemBridge->requestEnd(m_current->callUUID);
        co_return;
    }
    const CallEvent event = CallEvent::HangUp{};
    co_await dispatch(event);
}

void CallCoordinator::toggleMute()
{
    if (!m_current || !isLive(m_current->callId))
        return;
    // The bridge is asked for the opposite of the published flag, which itself stays unchanged
    // here.
    if (systemBridge) {
        systemBridge->requestMute(m_current->callUUID, !m_current->muted);
        return;
    }
    setMuted(!m_current->muted);
}

void CallCoordinator::setMuted(bool muted)
{
    if (!m_current || !isLive(m_current->callId) || m_current->muted == muted)
        return;
    // The change is made on a copy because setCurrent() compares with the stored value; editing
    // m_current in place would make both equal and suppress the signal.
    ActiveCall changed = *m_current;
    changed.muted = muted;
    setCurrent(changed);
    // Before an engine exists only the flag is kept.
    if (m_engine)
        m_engine->setMuted(muted);
}

void CallCoordinator::toggleSpeaker()
{
    // No live check here, so the flag can also be flipped on an ended call that is still
    // published.
    if (!m_current)
        return;
    ActiveCall changed = *m_current;
    changed.speakerOn = !changed.speakerOn;
    ++m_speakerApplyGeneration;
    // The flag is shown by the call screen; the audio route does not change on this platform.
    setCurrent(changed);
}

QCoro::Task<void> CallCoordinator::fail(QString callId)
{
    qCCritical(log::call, "通话失败（异步环节）callId=%s", qUtf8Printable(shortCallId(callId)));
    // A late failure of an earlier call is logged but must not end the one that replaced it.
    if (machine.call && machine.call->callId == callId) {
        const CallEvent event = CallEvent::MediaFailed{};
        co_await dispatch(event);
    }
}

QString CallCoordinator::candidateSummary(const QString& sdp)
{
    static const QList<QString> known = {QStringLiteral("host"), QStringLiteral("srflx"), QStringLiteral("prflx"),
                                         QStringLiteral("relay")};
    // The map sorts by type name, so the order of the parts does not depend on the order of the
    // lines.
    std::map<QString, int> counts;
    for (const QStringView line : descriptionLines(sdp)) {
        if (!line.startsWith(QLatin1String("a=candidate")))
            continue;
        const QList<QStringView> pieces = line.split(u' ', Qt::SkipEmptyParts);
        // The type is the word after "typ": in "... typ srflx raddr ..." it is srflx. A line
        // without that word, or ending with it, is skipped.
        const qsizetype typ = pieces.indexOf(QStringView(u"typ"));
        if (typ < 0 || typ + 1 >= pieces.size())
            continue;
        const QString type = pieces[typ + 1].toString();
        counts[known.contains(type) ? type : QStringLiteral("other")] += 1;
    }
    if (counts.empty())
        return QStringLiteral("无候选");
    QStringList parts;
    for (const auto& [type, count] : counts)
        parts << type + u'=' + QString::number(count);
    return parts.join(u',');
}

// Counts lines whether or not they name a type, so the result can exceed the sum in
// candidateSummary().
qint64 CallCoordinator::candidateCount(const QString& sdp)
{
    qint64 count = 0;
    for (const QStringView line : descriptionLines(sdp)) {
        if (line.startsWith(QLatin1String("a=candidate:")))
            ++count;
    }
    return count;
}

qint64 CallCoordinator::connectedDuration(const QDateTime& since, const CallStateMachine::Call& call) const
{
    // While disconnectedAt is set, time after the disconnection is left out. Connected at 0 ms and
    // disconnected at 65,900 ms gives 65 seconds; a clock that was set back gives 0.
    const QDateTime end = call.disconnectedAt.value_or(m_clock->now());
    return std::max<qint64>(0, since.msecsTo(end) / 1000);
}

void CallCoordinator::logDiagnostics(const CallStateMachine::Call& call, CallEndReason reason)
{
    // A call that never connected logs a duration of 0, and missing stats log "-" and 0. The stats
    // come from m_current, so dispatch() must call this while the snapshot still belongs to the
    // logged call.
    const qint64 duration = call.connectedAt ? connectedDuration(*call.connectedAt, call) : 0;
    const std::optional<CallMediaStats> stats = m_current ? m_current->stats : std::nullopt;
    const QString local = stats ? stats->localCandidateType.value_or(QStringLiteral("-")) : QStringLiteral("-");
    const QString remote = stats ? stats->remoteCandidateType.value_or(QStringLiteral("-")) : QStringLiteral("-");
    qCInfo(log::call,
           "通话诊断 callId=%s dir=%s reason=%s dur=%lld localCands=%lld remoteCands=%lld pair=%s/%s rx=%lld tx=%lld "
           "restarts=%lld audio=false",
           qUtf8Printable(shortCallId(call.callId)), qUtf8Printable(callDirectionName(call.direction)),
           qUtf8Printable(callEndReasonName(reason)), static_cast<long long>(duration),
           static_cast<long long>(m_localCandidateCount), static_cast<long long>(m_remoteCandidateCount),
           qUtf8Printable(local), qUtf8Printable(remote),
           static_cast<long long>(stats ? stats->receivedAudioPackets : 0),
           static_cast<long long>(stats ? stats->sentAudioPackets : 0), static_cast<long long>(call.restarts));
}

} // namespace tessarin

// The runner's media effects: preparing the engine with TURN credentials, offers and answers
// through the session-description policy, remote candidates, and ICE restarts.
#include "Tessarin/Calls/CallCoordinator.h"

#include "Platform/CallMedia/SDPPolicy.h"
#include "Platform/Logging/LogCategories.h"
#include "Tessarin/Calls/CallIds.h"

namespace tessarin {

namespace {
IceServerConfig iceServers(const TurnCredentials& credentials)
{
    return {credentials.urls, credentials.username, credentials.credential};
}
} // namespace

// Credentials never stamped count as stale. The comparison is strict, so an age exactly equal to
// the lifetime still counts as fresh.
bool CallCoordinator::credentialsStale() const
{
    return !m_credentialsIssuedAt || m_credentialsIssuedAt->msecsTo(m_clock->now()) > m_credentialsLifetimeMs;
}

// Age is counted from the moment of receipt on the local clock. The ttl is multiplied by 1000 into
// milliseconds: 600 gives 600000, unless the maximum age is lower. A ttl of zero or less falls
// back to the maximum.
void CallCoordinator::stampCredentials(const TurnCredentials& credentials)
{
    m_credentialsIssuedAt = m_clock->now();
    // The server's lifetime counts when it is shorter than ours.
    m_credentialsLifetimeMs = credentials.ttl > 0 ? std::min(credentialsMaximumAgeMs, credentials.ttl * 1000)
                                                  : credentialsMaximumAgeMs;
}

// The engine may call back after the coordinator is destroyed or the call replaced. Each callback
// therefore holds a QPointer, which turns null with the coordinator, and the callId it was
// installed for. State changes and failures wait for the event loop, while stats and candidates
// are handed over at once.
void CallCoordinator::installCallbacks(CallMediaEngine& engine, const QString& callId)
{
    const QPointer<CallCoordinator> self(this);
    engine.onStateChange = [self, callId](CallMediaState state) {
        [](QPointer<CallCoordinator> coordinator, QString id, CallMediaState reported) -> QCoro::Task<void> {
            // A turn of the event loop first, as a main-thread task would.
            auto later = std::make_shared<CallWakeup>();
            later->fire();
            co_await later;
            // Checked after the wait, because the call may have ended during it. handleMediaState
            // receives no id, so this is where a late report from an earlier call is dropped.
            if (!coordinator || !coordinator->isLive(id))
                co_return;
            co_await coordinator->handleMediaState(reported);
        }(self, callId, state);
    };
    engine.onStats = [self, callId](const CallMediaStats& stats) {
        if (self)
            self->handleMediaStats(stats, callId);
    };
    engine.onLocalCandidate = [self, callId](const CallICECandidate& candidate) {
        if (self)
            self->handleLocalCandidate(candidate, callId);
    };
    engine.onFailure = [self, callId] {
        [](QPointer<CallCoordinator> coordinator, QString id) -> QCoro::Task<void> {
            auto later = std::make_shared<CallWakeup>();
            later->fire();
            co_await later;
            // The id goes along with the failure, so fail() is told which call it concerns rather
            // than taking the current one.
            if (coordinator)
                co_await coordinator->fail(id);
        }(self, callId);
    };
}

// Fetches credentials, builds and prepares an engine, then raises MediaPrepared. Each await is
// followed by a new liveness check, since the call can end during it. A failed fetch or a failed
// prepare ends the call and the run; a call that merely went away returns true and leaves later
// effects to their own guards.
QCoro::Task<bool> CallCoordinator::perform(CallEffect::PrepareMedia, std::optional<QString> runId)
{
    if (!isLive(runId))
        co_return true;
    const QString callId = *runId;
    // The local reference keeps the channel alive during the await even if m_session is replaced.
    std::shared_ptr<CallSignalChannel> session = m_session;
    std::optional<TurnCredentials> credentials;
    try {
        credentials = co_await session->turnCredentials();
    } catch (const std::exception&) {
    }
    if (!credentials) {
        co_await fail(callId);
        co_return false;
    }
    if (!isLive(callId))
        co_return true;
    stampCredentials(*credentials);

    std::shared_ptr<CallMediaEngine> engine = m_engineFactory();
    // The callbacks go in before prepare(), so that anything the engine reports while preparing
    // has somewhere to go.
    installCallbacks(*engine, callId);
    // An engine still held here belongs to nothing any more: it closes rather than lingers.
    if (const std::shared_ptr<CallMediaEngine> replaced = std::exchange(m_engine, engine))
        replaced->close();
    bool prepared = true;
    try {
        co_await engine->prepare(iceServers(*credentials));
    } catch (const std::exception&) {
        prepared = false;
    }
    if (!prepared) {
        co_await fail(callId);
        co_return false;
    }
    // The call ended during prepare(), so this engine is closed here. m_engine is cleared only if
    // it still holds this engine; otherwise it may already belong to a newer call and must be left
    // alone.
    if (!isLive(callId)) {
        engine->close();
        if (m_engine == engine)
            m_engine.reset();
        co_return true;
    }
    // The mute choice can change while there is no prepared engine to apply it to, so the present
    // value is applied now.
    engine->setMuted(m_current ? m_current->muted : false);
    if (m_current && m_current->callId == callId) {
        // The changed copy goes through setCurrent() instead of being written into m_current in
        // place.
        ActiveCall changed = *m_current;
        changed.audio = engine->audioDevices();
        setCurrent(changed);
    }
    const CallEvent event = CallEvent::MediaPrepared{callId};
    co_await dispatch(event);
    co_return true;
}

// Shared by CreateOffer and AcceptOffer; remoteOffer is read only when offer is false. The result
// is raised as OfferCreated or AnswerCreated rather than sent from here. A failure ends the call
// through fail() but still returns true, so the effects that follow run up to their own guards.
QCoro::Task<bool> CallCoordinator::makeDescription(bool offer, QString remoteOffer, std::optional<QString> runId)
{
    if (!isLive(runId) || !m_engine)
        co_return true;
    const QString callId = *runId;
    // This copy keeps the engine alive during the await and also serves as its identity in the
    // check afterwards.
    std::shared_ptr<CallMediaEngine> engine = m_engine;
    QString sdp;
    bool failed = false;
    try {
        if (offer)
            sdp = co_await engine->createOffer();
        else
            sdp = co_await engine->acceptOffer(remoteOffer);
        // The rewrite sits inside the try, so an exception from it fails the call just as one from
        // the engine does.
        sdp = SDPPolicy::rewriteOpusParameters(sdp);
    } catch (const std::exception&) {
        failed = true;
    }
    if (failed) {
        co_await fail(callId);
        co_return true;
    }
    // A description made by an engine that has since been replaced is dropped without an event,
    // because it would not match the engine now in use.
    if (!isLive(callId) || m_engine != engine)
        co_return true;
    if (offer) {
        qCInfo(log::call, "本端 offer 候选: %s", qUtf8Printable(candidateSummary(sdp)));
        const CallEvent event = CallEvent::OfferCreated{callId, sdp};
        co_await dispatch(event);
    } else {
        qCInfo(log::call, "本端 answer 候选: %s", qUtf8Printable(candidateSummary(sdp)));
        const CallEvent event = CallEvent::AnswerCreated{callId, sdp};
        co_await dispatch(event);
    }
    co_return true;
}

QCoro::Task<bool> CallCoordinator::perform(CallEffect::CreateOffer, std::optional<QString> runId)
{
    const bool goOn = co_await makeDescription(true, QString(), runId);
    co_return goOn;
}

QCoro::Task<bool> CallCoordinator::perform(CallEffect::AcceptOffer effect, std::optional<QString> runId)
{
    const bool goOn = co_await makeDescription(false, effect.sdp, runId);
    co_return goOn;
}

// RemoteDescriptionApplied is raised only once the engine has taken the answer and both the call
// and the engine are still the same ones.
QCoro::Task<bool> CallCoordinator::perform(CallEffect::AcceptAnswer effect, std::optional<QString> runId)
{
    if (!isLive(runId) || !m_engine)
        co_return true;
    const QString callId = *runId;
    std::shared_ptr<CallMediaEngine> engine = m_engine;
    bool failed = false;
    try {
        co_await engine->acceptAnswer(effect.sdp);
    } catch (const std::exception&) {
        failed = true;
    }
    if (failed) {
        co_await fail(callId);
        co_return true;
    }
    if (!isLive(callId) || m_engine != engine)
        co_return true;
    const CallEvent event = CallEvent::RemoteDescriptionApplied{callId};
    co_await dispatch(event);
    co_return true;
}

// No event follows. The local reference keeps the engine alive while the candidates are being
// added.
QCoro::Task<bool> CallCoordinator::perform(CallEffect::AddRemoteCandidates effect, std::optional<QString> runId)
{
    if (!isLive(runId) || !m_engine)
        co_return true;
    std::shared_ptr<CallMediaEngine> engine = m_engine;
    co_await engine->addRemoteCandidates(effect.cands);
    co_return true;
}

// The answer says whether the restart still stands, not whether the refresh worked. Fresh
// credentials return true at once, and a failed fetch also returns true, so the restart goes ahead
// with the servers the engine already has. False means that the call, the engine or the restart
// changed during the fetch and the caller must stop.
QCoro::Task<bool> CallCoordinator::refreshRestartCredentials(QString callId, std::shared_ptr<CallMediaEngine> engine,
                                                             std::function<bool()> sameRestart)
{
    if (!credentialsStale())
        co_return true;
    std::shared_ptr<CallSignalChannel> session = m_session;
    std::optional<TurnCredentials> credentials;
    try {
        credentials = co_await session->turnCredentials();
    } catch (const std::exception&) {
    }
    // The call, its engine or the restart may have moved on while the credentials came.
    if (!isLive(callId) || m_engine != engine || !sameRestart())
        co_return false;
    if (credentials) {
        try {
            engine->updateIceServers(iceServers(*credentials));
        } catch (const std::exception&) {
        }
        stampCredentials(*credentials);
    }
    co_return true;
}

// Makes the offer for a restart begun on this side. Unlike a first offer, a failure here is only
// logged and does not end the call.
QCoro::Task<bool> CallCoordinator::perform(CallEffect::StartRestart effect, std::optional<QString> runId)
{
    if (!isLive(runId) || !m_engine)
        co_return true;
    const QString callId = *runId;
    const qint64 seq = effect.seq;
    std::shared_ptr<CallMediaEngine> engine = m_engine;
    // Only the restart still being waited for may proceed. If awaitingRestartSeq has moved from 2
    // to 3, an effect with seq 2 does nothing; an empty awaitingRestartSeq equals no number and
    // also stops here.
    if (!machine.call || machine.call->awaitingRestartSeq != seq)
        co_return true;
    const std::function<bool()> sameRestart = [this, seq] {
        return machine.call && machine.call->awaitingRestartSeq == seq;
    };
    const bool stands = co_await refreshRestartCredentials(callId, engine, sameRestart);
    if (!stands)
        co_return true;
    QString offer;
    bool failed = false;
    try {
        offer = co_await engine->createRestartOffer();
        offer = SDPPolicy::rewriteOpusParameters(offer);
    } catch (const std::exception&) {
        failed = true;
    }
    if (failed) {
        qCCritical(log::call, "ICE 重启失败 seq=%lld callId=%s", static_cast<long long>(seq),
                   qUtf8Printable(shortCallId(callId)));
        co_return true;
    }
    if (!isLive(callId) || m_engine != engine)
        co_return true;
    const CallEvent event = CallEvent::RestartOfferCreated{callId, seq, offer};
    co_await dispatch(event);
    co_return true;
}

// Answers a restart offer from the peer, so it is tied to maxSeenRestartSeq where StartRestart is
// tied to awaitingRestartSeq. A failure is logged and the call goes on.
QCoro::Task<bool> CallCoordinator::perform(CallEffect::AcceptRestartOffer effect, std::optional<QString> runId)
{
    if (!isLive(runId) || !m_engine)
        co_return true;
    const QString callId = *runId;
    const qint64 seq = effect.seq;
    std::shared_ptr<CallMediaEngine> engine = m_engine;
    if (!machine.call || machine.call->maxSeenRestartSeq != seq)
        co_return true;
    const std::function<bool()> sameRestart = [this, seq] {
        return machine.call && machine.call->maxSeenRestartSeq == seq;
    };
    const bool stands = co_await refreshRestartCredentials(callId, engine, sameRestart);
    if (!stands)
        co_return true;
    QString answer;
    bool failed = false;
    try {
        answer = co_await engine->acceptOffer(effect.sdp);
        answer = SDPPolicy::rewriteOpusParameters(answer);
    } catch (const std::exception&) {
        failed = true;
    }
    if (failed) {
        qCCritical(log::call, "应用重启 offer 失败 seq=%lld callId=%s", static_cast<long long>(seq),
                   qUtf8Printable(shortCallId(callId)));
        co_return true;
    }
    // The seq is compared again because a newer offer may arrive while this one is applied. If the
    // highest seen has risen from 4 to 5, the answer made for 4 is dropped.
    if (!isLive(callId) || m_engine != engine || !machine.call || machine.call->maxSeenRestartSeq != seq)
        co_return true;
    const CallEvent event = CallEvent::RestartAnswerCreated{callId, seq, answer};
    co_await dispatch(event);
    co_return true;
}

QCoro::Task<bool> CallCoordinator::perform(CallEffect::AcceptRestartAnswer effect, std::optional<QString> runId)
{
    if (!isLive(runId) || !m_engine)
        co_return true;
    const QString callId = *runId;
    std::shared_ptr<CallMediaEngine> engine = m_engine;
    if (!machine.call || !machine.call->awaitingRestartSeq)
        co_return true;
    // Remembered before the await, so that the check afterwards can tell whether this restart is
    // still the one waited for. If it was settled or replaced meanwhile, no
    // RemoteDescriptionApplied is raised.
    const qint64 pending = *machine.call->awaitingRestartSeq;
    bool failed = false;
    try {
        co_await engine->acceptAnswer(effect.sdp);
    } catch (const std::exception&) {
        failed = true;
    }
    if (failed) {
        qCCritical(log::call, "应用重启 answer 失败 seq=%lld callId=%s", static_cast<long long>(pending),
                   qUtf8Printable(shortCallId(callId)));
        co_return true;
    }
    if (!isLive(callId) || m_engine != engine || !machine.call || machine.call->awaitingRestartSeq != pending)
        co_return true;
    const CallEvent event = CallEvent::RemoteDescriptionApplied{callId};
    co_await dispatch(event);
    co_return true;
}

} // namespace tessarin

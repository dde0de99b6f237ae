#pragma once

#include "Platform/CallMedia/CallClock.h"
#include "Platform/CallMedia/CallMediaEngine.h"
#include "Platform/CallMedia/CallSoundOutput.h"
#include "Tessarin/Calls/CallInviteGate.h"
#include "Tessarin/Calls/CallSignalChannel.h"
#include "Tessarin/Calls/CallStateMachine.h"
#include "Tessarin/Calls/CallSystemBridge.h"
#include "Tessarin/Calls/CallTonePlayer.h"
#include "TessarinKit/Session/CallSignal.h"

#include <QObject>
#include <QPointer>
#include <QUuid>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace tessarin {

// The one controller of voice calls, on the main thread. Every input becomes one CallEvent
// through dispatch(): the state machine decides, the effect runner performs the effects in
// order, and results come back as further events. Screens read only the published `current`.
class CallCoordinator : public QObject {
    Q_OBJECT
public:
    struct ActiveCall {
        QString callId;
        QUuid callUUID;
        UserID peer;
        CallDirection direction = CallDirection::outgoing;
        CallPhase phase;
        std::optional<QDateTime> connectedAt;
        bool muted = false;
        bool speakerOn = false;
        std::optional<CallMediaStats> stats;
        bool remoteRinging = false;
        bool ringingHintExpired = false;
        bool reconnecting = false;
        // The devices the call's media opened; a missing one is told on the call screen.
        CallAudioDevices audio;

        bool operator==(const ActiveCall&) const = default;
    };

    using EngineFactory = std::function<std::shared_ptr<CallMediaEngine>()>;

    struct Dependencies {
        std::shared_ptr<CallSignalChannel> session;
        EngineFactory engineFactory;
        std::shared_ptr<CallClock> clock;
        // Tones and the ring; without one, tones are reported as not loadable.
        std::shared_ptr<CallSoundOutput> soundOutput;
        // Folder holding CallRingback.wav, CallBusy.wav, CallEnded.wav and Submarine.wav.
        QString soundFolder;
    };

    explicit CallCoordinator(Dependencies dependencies, QObject* parent = nullptr);
    ~CallCoordinator() override;

    const std::optional<ActiveCall>& current() const { return m_current; }
    // Stores the value; observers hear of it only when it differs.
    void setCurrent(std::optional<ActiveCall> value);

    QCoro::Task<void> startCall(UserID peer);
    QCoro::Task<CallEffects> dispatch(CallEvent event);
    void publishState();
    QCoro::Task<void> accept();
    QCoro::Task<void> decline();
    QCoro::Task<void> hangUp();
    void toggleMute();
    void setMuted(bool muted);
    void toggleSpeaker();
    // The failure route of asynchronous steps: one error line, then mediaFailed for that call.
    QCoro::Task<void> fail(QString callId);
    // A received call signal, filtered, gated and turned into one event.
    QCoro::Task<void> handle(CallSignal signal);

    // The machine holds a live call with this id.
    bool isLive(const std::optional<QString>& callId) const;

    // Candidate types of a description for the log: "host=2,relay=1", or "无候选".
    static QString candidateSummary(const QString& sdp);
    // Lines that begin with "a=candidate:".
    static qint64 candidateCount(const QString& sdp);
    // Seconds from start to the call's disconnection or now, truncated, never negative.
    qint64 connectedDuration(const QDateTime& since, const CallStateMachine::Call& call) const;

    // Reducer state. The model clears an ended call by resetting machine.call, then publishState().
    CallStateMachine machine;
    CallInviteGate inviteGate;
    std::function<QString(const UserID&)> displayName;
    QPointer<CallSystemBridge> systemBridge;
    std::function<void(bool)> onActivityChange;

    // Read by tests and the diagnostics line.
    const std::shared_ptr<CallMediaEngine>& engine() const { return m_engine; }
    qint64 localCandidateCount() const { return m_localCandidateCount; }
    qint64 remoteCandidateCount() const { return m_remoteCandidateCount; }
    std::optional<QDateTime> credentialsIssuedAt() const { return m_credentialsIssuedAt; }
    bool hasTimer(CallTimer timer) const { return m_timers.contains(timer); }
    bool isRinging() const { return m_ringingTask != nullptr; }
    bool warnedZeroPackets() const { return m_warnedZeroPackets; }
    qint64 speakerApplyGeneration() const { return m_speakerApplyGeneration; }
    const QList<CallICECandidate>& candidateBatch() const { return m_candidateBatch; }
    const CallTonePlayer& tonePlayer() const { return m_tonePlayer; }

    static constexpr qint64 credentialsMaximumAgeMs = 480'000;

signals:
    void currentChanged();

private:
    // Effect runner.
    QCoro::Task<void> run(CallEffects effects, std::optional<QString> callId);
    QCoro::Task<bool> perform(CallEffect effect, std::optional<QString> runId);
    QCoro::Task<bool> perform(CallEffect::AcceptOffer effect, std::optional<QString> runId);
    QCoro::Task<bool> perform(CallEffect::AcceptAnswer effect, std::optional<QString> runId);
    QCoro::Task<bool> perform(CallEffect::SendInvite effect, std::optional<QString> runId);
    QCoro::Task<bool> perform(CallEffect::SendAnswer effect, std::optional<QString> runId);
    QCoro::Task<bool> perform(CallEffect::SendRinging effect, std::optional<QString> runId);
    QCoro::Task<bool> perform(CallEffect::SendCandidates effect, std::optional<QString> runId);
    QCoro::Task<bool> perform(CallEffect::SendNegotiate effect, std::optional<QString> runId);
    QCoro::Task<bool> perform(CallEffect::AddRemoteCandidates effect, std::optional<QString> runId);
    // Fresh TURN credentials for a restart when the call's are stale (a failed fetch keeps the old
    // ones); false when the call, its engine or the restart changed meanwhile.
    QCoro::Task<bool> refreshRestartCredentials(QString callId, std::shared_ptr<CallMediaEngine> engine,
                                                std::function<bool()> sameRestart);
    QCoro::Task<bool> perform(CallEffect::StartRestart effect, std::optional<QString> runId);
    QCoro::Task<bool> perform(CallEffect::AcceptRestartOffer effect, std::optional<QString> runId);
    QCoro::Task<bool> perform(CallEffect::AcceptRestartAnswer effect, std::optional<QString> runId);
    QCoro::Task<bool> perform(CallEffect::PlayTone effect, std::optional<QString> runId);
    QCoro::Task<bool> perform(CallEffect::SendHangup effect, std::optional<QString> runId);
    QCoro::Task<bool> perform(CallEffect::SendCallLog effect, std::optional<QString> runId);
    QCoro::Task<bool> perform(CallEffect::StartTimer effect, std::optional<QString> runId);
    QCoro::Task<bool> perform(CallEffect::CancelTimer effect, std::optional<QString> runId);
    QCoro::Task<bool> perform(CallEffect::ReportEnded effect, std::optional<QString> runId);
    QCoro::Task<bool> perform(CallEffect::PrepareMedia effect, std::optional<QString> runId);
    QCoro::Task<bool> perform(CallEffect::CreateOffer effect, std::optional<QString> runId);
    QCoro::Task<bool> perform(CallEffect::CloseMedia effect, std::optional<QString> runId);
    QCoro::Task<bool> perform(CallEffect::StopTone effect, std::optional<QString> runId);
    QCoro::Task<bool> perform(CallEffect::EnableCallAudio effect, std::optional<QString> runId);
    QCoro::Task<bool> perform(CallEffect::StartRinging effect, std::optional<QString> runId);
    QCoro::Task<bool> perform(CallEffect::StopRinging effect, std::optional<QString> runId);
    QCoro::Task<bool> perform(CallEffect::ReportIncoming effect, std::optional<QString> runId);
    QCoro::Task<bool> perform(CallEffect::ReportOutgoing effect, std::optional<QString> runId);
    QCoro::Task<bool> perform(CallEffect::ReportOutgoingConnected effect, std::optional<QString> runId);

    // Shared steps of the runner.
    QCoro::Task<bool> sendDescription(bool invite, QString callId, QString peer, QString sdp, qint64 expiresAt);
    QCoro::Task<bool> makeDescription(bool offer, QString remoteOffer, std::optional<QString> runId);
    bool credentialsStale() const;
    void stampCredentials(const TurnCredentials& credentials);
    void installCallbacks(CallMediaEngine& engine, const QString& callId);
    bool timerApplies(CallTimer timer) const;

    // Media callbacks and the tasks they start.
    QCoro::Task<void> handleMediaState(CallMediaState state);
    void handleMediaStats(const CallMediaStats& stats, const QString& callId);
    void handleLocalCandidate(const CallICECandidate& candidate, const QString& callId);
    void zeroPacketsWatchdog(const QString& callId);
    QCoro::Task<void> flushLocalCandidates(QString callId, CallCancelToken token);
    QCoro::Task<void> runTimer(CallTimer timer, double seconds, QString callId, CallCancelToken token);
    QCoro::Task<void> runZeroPacketsWatchdog(QString callId, CallCancelToken token);
    QCoro::Task<void> deliverDeferredInvite(CallSignal signal, double seconds, CallCancelToken token);
    QCoro::Task<void> receive(CallSignal signal);
    void logDiagnostics(const CallStateMachine::Call& call, CallEndReason reason);
    void reportActivityIfChanged();

    std::shared_ptr<CallSignalChannel> m_session;
    EngineFactory m_engineFactory;
    std::shared_ptr<CallClock> m_clock;
    std::shared_ptr<CallSoundOutput> m_soundOutput;
    QString m_soundFolder;
    CallTonePlayer m_tonePlayer;

    std::optional<ActiveCall> m_current;
    std::shared_ptr<CallMediaEngine> m_engine;
    std::map<CallTimer, CallCancelToken> m_timers;
    CallCancelToken m_ringingTask;
    std::shared_ptr<CallSound> m_ringSound;
    QList<CallICECandidate> m_candidateBatch;
    CallCancelToken m_candidateTask;
    CallCancelToken m_zeroPacketsTask;
    QList<CallCancelToken> m_deferredInvites;
    std::optional<QDateTime> m_credentialsIssuedAt;
    qint64 m_credentialsLifetimeMs = credentialsMaximumAgeMs;
    qint64 m_localCandidateCount = 0;
    qint64 m_remoteCandidateCount = 0;
    bool m_warnedZeroPackets = false;
    qint64 m_speakerApplyGeneration = 0;
    bool m_lastReportedActivity = false;
};

} // namespace tessarin

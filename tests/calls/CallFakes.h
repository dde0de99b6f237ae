#pragma once

// Fakes for the coordinator's surroundings: a clock moved by hand, a session and an engine that
// record what they are asked and can fail or hold, a sound output, a system call bridge, a
// microphone-mode panel, and a capture of the call log.

#include "Platform/CallMedia/CallClock.h"
#include "Platform/CallMedia/CallMediaEngine.h"
#include "Platform/CallMedia/CallSoundOutput.h"
#include "Tessarin/Calls/CallSignalChannel.h"
#include "Tessarin/Calls/CallSystemBridge.h"
#include "Tessarin/Calls/MicrophoneModeSystem.h"

#include <QStringList>

#include <map>
#include <set>
#include <vector>

namespace tessarin::test {

// Lets pending event-loop work run (coroutine resumptions are queued).
void settle();

class FakeCallClock final : public CallClock {
public:
    QDateTime now() const override { return m_now; }
    qint64 monotonicMs() const override { return m_monotonic; }
    QCoro::Task<bool> sleep(qint64 ms, CallCancelToken token) override;

    // Moves time forward, waking every wait that falls due on the way, in order.
    void advance(qint64 ms);
    qsizetype pendingWaits() const { return static_cast<qsizetype>(m_waits.size()); }

private:
    struct Wait {
        qint64 due;
        std::shared_ptr<CallWakeup> wakeup;
    };
    QDateTime m_now = QDateTime::fromMSecsSinceEpoch(1'800'000'000'000, Qt::UTC);
    qint64 m_monotonic = 1'000'000;
    std::vector<Wait> m_waits;
};

// A step that stays pending until the test releases it.
struct Hold {
    std::shared_ptr<CallWakeup> wakeup = std::make_shared<CallWakeup>();
    void release()
    {
        wakeup->fire();
        settle();
    }
};

struct StepError : std::runtime_error {
    StepError() : std::runtime_error("fake step failed") {}
};

class FakeSignalling final : public CallSignalChannel {
public:
    // One line per call, for example "invite aaaaaaaa" or "candidates aaaaaaaa 20".
    QStringList sent;
    std::map<QString, int> failures; // operation name -> number of coming calls that fail
    std::map<QString, Hold> holds;   // operation name -> held until released
    std::map<QString, std::set<int>> failingCalls; // operation name -> which calls (1-based) fail
    TurnCredentials credentials{{QStringLiteral("turn:127.0.0.1:3478")}, QStringLiteral("user"),
                                QStringLiteral("secret-credential"), 600};
    int credentialFetches = 0;
    std::optional<DeviceID> device = DeviceID::fromHex(QStringLiteral("eeeeeeeeeeeeeeeeeeeeeeeeeeeeeeee"));
    // Full records of some sends, for checks beyond the summary line.
    QList<qint64> inviteExpiries;
    QStringList invitedDescriptions;
    QList<std::optional<QString>> hangupTargets;

    QCoro::Task<void> sendCallInvite(UserID peer, QString callId, QString sdp, qint64 expiresAt) override;
    QCoro::Task<void> sendCallAnswer(UserID peer, QString callId, QString sdp) override;
    QCoro::Task<void> sendCallRinging(UserID peer, QString callId) override;
    QCoro::Task<void> sendCallCandidates(UserID peer, QString callId, QList<CallCandidate> candidates) override;
    QCoro::Task<void> sendCallNegotiate(UserID peer, QString callId, QString sdp, QString sdpType, qint64 seq) override;
    QCoro::Task<void> sendCallHangup(UserID peer, QString callId, QString reason,
                                     std::optional<QString> toDevice) override;
    QCoro::Task<MessageID> sendCallLog(UserID peer, QString callId, QString outcome, qint64 durationSec) override;
    QCoro::Task<TurnCredentials> turnCredentials() override;
    QCoro::Task<std::optional<DeviceID>> currentDeviceID() override;

private:
    QCoro::Task<void> step(QString operation, QString line);
    std::map<QString, int> m_callCounts;
};

class FakeEngine final : public CallMediaEngine {
public:
    QStringList calls;
    std::map<QString, int> failures;
    std::map<QString, Hold> holds;
    QList<CallICECandidate> remoteCandidates;
    std::optional<bool> muted;
    bool closed = false;
    QString offer;
    QString answer;
    CallAudioDevices devices;

    FakeEngine();
    ~FakeEngine() override;

    QCoro::Task<void> prepare(IceServerConfig iceServers) override;
    QCoro::Task<QString> createOffer() override;
    QCoro::Task<QString> acceptOffer(QString offer) override;
    QCoro::Task<void> acceptAnswer(QString answer) override;
    QCoro::Task<void> addRemoteCandidates(QList<CallICECandidate> candidates) override;
    QCoro::Task<QString> createRestartOffer() override;
    CallAudioDevices audioDevices() const override { return devices; }
    void updateIceServers(const IceServerConfig& iceServers) override;
    void setMuted(bool muted) override;
    void close() override;

private:
    QCoro::Task<void> step(QString operation);
};

class FakeSoundOutput final : public CallSoundOutput {
public:
    QStringList events; // "load CallRingback -1", "play CallRingback", "stop CallRingback"
    bool failLoads = false;
    std::unique_ptr<CallSound> load(const QString& path, int loops) override;
};

class FakeBridge final : public CallSystemBridge {
public:
    QStringList reports;
    std::optional<Hold> incomingHold;
    bool failIncoming = false;

    QCoro::Task<void> reportIncoming(QUuid callUUID, QString displayName) override;
    void reportOutgoing(const QUuid& callUUID, const QString& displayName) override;
    void reportOutgoingConnected(const QUuid& callUUID) override;
    void reportEnded(const QUuid& callUUID, CallEndReason reason) override;
    void requestEnd(const QUuid& callUUID) override;
    void requestAnswer(const QUuid& callUUID) override;
    void requestMute(const QUuid& callUUID, bool muted) override;
};

// A system with a microphone-mode panel that counts how often it was opened.
class FakeMicrophoneModes final : public MicrophoneModeSystem {
public:
    MicrophoneMode mode = MicrophoneMode::standard;
    bool panel = true;
    int panelsShown = 0;

    MicrophoneMode activeMode() const override { return mode; }
    bool hasPanel() const override { return panel; }
    void showPanel() override { ++panelsShown; }
};

// Captures the lines of the call log while it exists.
class CallLogCapture {
public:
    CallLogCapture();
    ~CallLogCapture();
    QStringList lines() const;
    qsizetype count(const QString& fragment) const;
    bool contains(const QString& fragment) const { return count(fragment) > 0; }

private:
    QStringList m_lines;
};

// A description the policy accepts, with the given candidate lines.
QString validSdp(const QString& sessionName, int candidates = 1);

} // namespace tessarin::test

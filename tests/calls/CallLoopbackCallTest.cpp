// Two coordinators with real engines, their call signals carried directly from one to the other.
#include "CallFakes.h"

#include "Platform/CallMedia/WebRTCCallEngine.h"
#include "Tessarin/Calls/CallCoordinator.h"
#include "Tessarin/Calls/CallDefaults.h"
#include "ToneEngine.h"
#include "UdpForwarder.h"
#include "WaitUntil.h"
#include "tests/support/RunTask.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QRegularExpression>
#include <QTimer>
#include <QUdpSocket>
#include <QNetworkDatagram>

#include <gtest/gtest.h>

namespace tessarin::test {
namespace {


// Declared early because the signalling class points to parties, while each party owns a
// signalling object.
class Party;

// Delivers every call signal to the other party's coordinator on a later turn of the event loop.
class LoopbackSignalling final : public CallSignalChannel {
public:
    // Set by the Party constructor. The pointer doesn't own the party, and deliver reads the
    // sender's user and device through it.
    Party* self = nullptr;
    // Filled by the fixture once all three parties exist. Sending to a user who is not in the map
    // throws.
    std::map<UserID, Party*> parties;
    QStringList logs;
    // Applied to descriptions and candidates on their way to the peer.
    std::function<QString(const QString&)> rewrite;

    QCoro::Task<void> sendCallInvite(UserID peer, QString callId, QString sdp, qint64 expiresAt) override;
    QCoro::Task<void> sendCallAnswer(UserID peer, QString callId, QString sdp) override;
    QCoro::Task<void> sendCallRinging(UserID peer, QString callId) override;
    QCoro::Task<void> sendCallCandidates(UserID peer, QString callId, QList<CallCandidate> candidates) override;
    QCoro::Task<void> sendCallNegotiate(UserID peer, QString callId, QString sdp, QString sdpType, qint64 seq) override;
    QCoro::Task<void> sendCallHangup(UserID peer, QString callId, QString reason, std::optional<QString> toDevice) override;
    // A call log is not passed to the peer. It is kept as text, outcome then seconds, for example
    // "declined 0", so a test can compare both at once.
    QCoro::Task<MessageID> sendCallLog(UserID peer, QString callId, QString outcome, qint64 durationSec) override
    {
        Q_UNUSED(peer);
        Q_UNUSED(callId);
        logs.append(QStringLiteral("%1 %2").arg(outcome).arg(durationSec));
        co_return MessageID::random();
    }
    QCoro::Task<TurnCredentials> turnCredentials() override { co_return TurnCredentials{}; }
    QCoro::Task<std::optional<DeviceID>> currentDeviceID() override;

private:
    void deliver(const UserID& peer, CallSignal signal);
};

// One side of a call: a user with a single device, a real coordinator, and engines that send a
// tone instead of microphone sound. The coordinator is declared last and so is destroyed first,
// while the buffer and the list that its engine factory writes to still exist.
class Party {
public:
    UserID user = UserID::random();
    DeviceID device = DeviceID::random();
    std::shared_ptr<LoopbackSignalling> signalling = std::make_shared<LoopbackSignalling>();
    // Pointers that don't own: the engine itself is handed to the coordinator, so an entry must
    // not be used after the coordinator has let that engine go.
    QList<WebRTCCallEngine*> engines;
    // Collects the sound decoded by all engines of this party and is never cleared, so a test that
    // wants new sound must compare with an earlier size.
    QByteArray decoded;
    std::unique_ptr<CallCoordinator> coordinator;

    // The signalling object and the engine factory both keep a pointer to this party, so a party
    // has to stay where it was constructed and must not be moved.
    explicit Party(int frequency)
    {
        signalling->self = this;
        CallCoordinator::Dependencies dependencies = productionCallDependencies(signalling);
        dependencies.soundOutput = std::make_shared<FakeSoundOutput>();
        // The factory may run more than once in a test, as a party can take part in several calls.
        // Each engine it makes feeds the same buffer.
        dependencies.engineFactory = [this, frequency] {
            auto engine = toneEngine(frequency, [this](const QByteArray& pcm) { decoded.append(pcm); });
            engines.append(engine.get());
            return engine;
        };
        coordinator = std::make_unique<CallCoordinator>(std::move(dependencies));
    }

    // Without a current call this reports an ended call with reason hangup, while has() is false
    // for every phase. Use has() where the two must be told apart.
    CallPhase phase() const { return coordinator->current() ? coordinator->current()->phase : CallPhase::ended(CallEndReason::hangup); }
    bool has(CallPhase wanted) const { return coordinator->current() && coordinator->current()->phase == wanted; }
};

// Plays the part of the server: it stamps the sender's user and device and a fresh message ID on
// the signal, so the send methods fill in only the content. The signal is taken by value because
// it is changed here, by the stamps and by the optional rewrite.
void LoopbackSignalling::deliver(const UserID& peer, CallSignal signal)
{
    const auto target = parties.find(peer);
    if (target == parties.end())
        throw std::runtime_error("unknown peer");
    signal.peerUserID = self->user;
    signal.senderDeviceID = self->device;
    signal.messageID = MessageID::random();
    // The rewrite is the sender's own, so each direction can be changed separately. Signals
    // without a description or candidates, such as ringing, pass unchanged.
    if (rewrite) {
        if (signal.sdp)
            signal.sdp = rewrite(*signal.sdp);
        if (signal.candidates) {
            for (CallCandidate& candidate : *signal.candidates)
                candidate.c = rewrite(candidate.c);
        }
    }
    Party* receiver = target->second;
    // The zero timer lets the sender's coordinator finish its current step before the peer reacts,
    // so the two never call into each other recursively. With the receiving coordinator as context
    // object, Qt discards the call if that coordinator is destroyed first, and the raw receiver
    // pointer is then not used. The signal is captured as a copy because the parameter is gone by
    // then.
    QTimer::singleShot(0, receiver->coordinator.get(), [receiver, signal] { receiver->coordinator->handle(signal); });
}

// Like the other send methods, this sets only the fields that its kind carries. Nothing is
// awaited, so when the task finishes the signal is queued but not yet handled by the peer; tests
// have to wait for the effect.
QCoro::Task<void> LoopbackSignalling::sendCallInvite(UserID peer, QString callId, QString sdp, qint64 expiresAt)
{
    CallSignal signal;
    signal.kind = CallSignal::Kind::invite;
    signal.callId = callId;
    signal.sdp = sdp;
    signal.expiresAt = expiresAt;
    deliver(peer, signal);
    co_return;
}

QCoro::Task<void> LoopbackSignalling::sendCallAnswer(UserID peer, QString callId, QString sdp)
{
    CallSignal signal;
    signal.kind = CallSignal::Kind::answer;
    signal.callId = callId;
    signal.sdp = sdp;
    deliver(peer, signal);
    co_return;
}

QCoro::Task<void> LoopbackSignalling::sendCallRinging(UserID peer, QString callId)
{
    CallSignal signal;
    signal.kind = CallSignal::Kind::ringing;
    signal.callId = callId;
    deliver(peer, signal);
    co_return;
}

QCoro::Task<void> LoopbackSignalling::sendCallCandidates(UserID peer, QString callId, QList<CallCandidate> candidates)
{
    CallSignal signal;
    signal.kind = CallSignal::Kind::candidates;
    signal.callId = callId;
    signal.candidates = candidates;
    deliver(peer, signal);
    co_return;
}

// The sequence number travels with both offer and answer, so that the receiver can match an answer
// to its restart.
QCoro::Task<void> LoopbackSignalling::sendCallNegotiate(UserID peer, QString callId, QString sdp, QString sdpType, qint64 seq)
{
    CallSignal signal;
    signal.kind = CallSignal::Kind::negotiate;
    signal.callId = callId;
    signal.sdp = sdp;
    signal.sdpType = sdpType;
    signal.seq = seq;
    deliver(peer, signal);
    co_return;
}

// The device is only carried along and doesn't choose the receiver. Whether the hangup concerns it
// is for the receiving coordinator to decide.
QCoro::Task<void> LoopbackSignalling::sendCallHangup(UserID peer, QString callId, QString reason, std::optional<QString> toDevice)
{
    CallSignal signal;
    signal.kind = CallSignal::Kind::hangup;
    signal.callId = callId;
    signal.reason = reason;
    signal.toDevice = toDevice;
    deliver(peer, signal);
    co_return;
}

QCoro::Task<std::optional<DeviceID>> LoopbackSignalling::currentDeviceID()
{
    co_return std::optional<DeviceID>(self->device);
}

// Three parties with different tones, each able to reach the others. Two are enough for a call;
// the third is needed to make one of them busy.
class CallLoopbackCallTest : public ::testing::Test {
protected:
    Party ann{440};
    Party bob{880};
    Party cat{660};

    CallLoopbackCallTest()
    {
        // The links can be made only here, after the members are constructed. Each party is also
        // entered in its own map, which does no harm as no test calls itself.
        for (Party* party : {&ann, &bob, &cat}) {
            for (Party* other : {&ann, &bob, &cat})
                party->signalling->parties[other->user] = other;
        }
    }

    void TearDown() override
    {
        // A test that stopped at a failed assertion can leave calls running, so every live call is
        // hung up first. The wait then lets the queued hangups arrive. It gives up after 5 s and
        // its result is not checked, so it can't fail a test.
        for (Party* party : {&ann, &bob, &cat}) {
            if (party->coordinator->current() && party->coordinator->current()->phase.isLive())
                runTask(party->coordinator->hangUp());
        }
        // The peers hear of it before the parties go away.
        waitUntil([&] {
            for (Party* party : {&ann, &bob, &cat}) {
                if (party->coordinator->current() && party->coordinator->current()->phase.isLive())
                    return false;
            }
            return true;
        }, 5000);
    }
};

// Follows a call through ringing, answer, sound in both directions and hangup. Each wait must
// succeed before the next step, since the signals arrive later and the engines connect in real
// time.
TEST_F(CallLoopbackCallTest, CallAnsweredTalkedAndHungUp)
{
    runTask(ann.coordinator->startCall(bob.user));
    ASSERT_TRUE(waitUntil([&] { return bob.has(CallPhase::incoming()); }));
    ASSERT_TRUE(waitUntil([&] { return ann.coordinator->current()->remoteRinging; }));
    runTask(bob.coordinator->accept());
    ASSERT_TRUE(waitUntil([&] { return ann.has(CallPhase::active()) && bob.has(CallPhase::active()); }));
    // More than 96 000 bytes decoded on each side shows that sound flows both ways, which the
    // active phase alone would not.
    ASSERT_TRUE(waitUntil([&] { return ann.decoded.size() > 50 * 1920 && bob.decoded.size() > 50 * 1920; }));
    // The first sample comes at connection; a later one counts the audio.
    ASSERT_TRUE(waitUntil([&] {
        const auto& stats = ann.coordinator->current()->stats;
        return stats && stats->receivedAudioPackets > 0;
    }));
    // The prefix leaves out the key size, so the 128 and the 256 bit suite both pass.
    EXPECT_TRUE(ann.coordinator->current()->stats->srtpCipher->contains(QStringLiteral("AEAD_AES_")));

    runTask(ann.coordinator->hangUp());
    ASSERT_TRUE(waitUntil([&] { return bob.has(CallPhase::ended(CallEndReason::remoteHangup)); }));
    EXPECT_EQ(ann.phase(), CallPhase::ended(CallEndReason::hangup));
    // Only the caller writes the call log, so Bob's list stays empty. The seconds depend on the
    // real run time, hence the comparison of the beginning only.
    EXPECT_EQ(ann.signalling->logs.size(), 1);
    EXPECT_TRUE(ann.signalling->logs.value(0).startsWith(QStringLiteral("completed ")));
    EXPECT_TRUE(bob.signalling->logs.isEmpty());
    // Ending a call must release the engine on both sides, whoever hung up.
    EXPECT_FALSE(ann.coordinator->engine());
    EXPECT_FALSE(bob.coordinator->engine());
}

// Both directions run through one forwarder that the test can stop. The rewrites have to be in
// place before the call starts, because the invite already carries a description.
TEST_F(CallLoopbackCallTest, PathLossIsRepairedByAnIceRestart)
{
    UdpForwarder forwarder;
    ann.signalling->rewrite = [&](const QString& text) { return forwarder.rewrite(text, true); };
    bob.signalling->rewrite = [&](const QString& text) { return forwarder.rewrite(text, false); };
    runTask(ann.coordinator->startCall(bob.user));
    ASSERT_TRUE(waitUntil([&] { return bob.has(CallPhase::incoming()); }));
    runTask(bob.coordinator->accept());
    ASSERT_TRUE(waitUntil([&] { return ann.has(CallPhase::active()) && bob.decoded.size() > 25 * 1920; }));

    // The path goes away: the engines notice the silence, the caller restarts ICE.
    forwarder.running = false;
    // The test itself doesn't set running back to true, and the call must stay active while the
    // connection is repaired.
    ASSERT_TRUE(waitUntil([&] { return ann.coordinator->current()->reconnecting; }));
    ASSERT_TRUE(waitUntil([&] { return ann.coordinator->machine.call->restarts >= 1; }));
    // Measured after the restart has begun, so the 48 000 further bytes must have been decoded
    // since then and can't be left over from the old path.
    const qsizetype before = bob.decoded.size();
    ASSERT_TRUE(waitUntil([&] { return !ann.coordinator->current()->reconnecting && bob.decoded.size() > before + 25 * 1920; }));
    EXPECT_TRUE(ann.has(CallPhase::active()));
    // One restart has to be enough; a second would mean that the first had not repaired the path
    // in time.
    EXPECT_EQ(ann.coordinator->machine.call->restarts, 1);
    runTask(ann.coordinator->hangUp());
    ASSERT_TRUE(waitUntil([&] { return bob.has(CallPhase::ended(CallEndReason::remoteHangup)); }));
}

TEST_F(CallLoopbackCallTest, DeclinedAndBusy)
{
    runTask(ann.coordinator->startCall(bob.user));
    ASSERT_TRUE(waitUntil([&] { return bob.has(CallPhase::incoming()); }));
    runTask(bob.coordinator->decline());
    ASSERT_TRUE(waitUntil([&] { return ann.has(CallPhase::ended(CallEndReason::declined)); }));
    // The call was never connected, so its duration is 0.
    EXPECT_EQ(ann.signalling->logs, (QStringList{"declined 0"}));

    // Bob in a call with Cat: Ann's call is refused as busy.
    runTask(cat.coordinator->startCall(bob.user));
    ASSERT_TRUE(waitUntil([&] { return bob.has(CallPhase::incoming()); }));
    runTask(bob.coordinator->accept());
    ASSERT_TRUE(waitUntil([&] { return bob.has(CallPhase::active()); }));
    // An ended call stays in the machine, as the wait for the declined phase showed. Removing it
    // and publishing the empty state lets Ann's next call begin without a trace of the first.
    ann.coordinator->machine.call.reset();
    ann.coordinator->publishState();
    runTask(ann.coordinator->startCall(bob.user));
    ASSERT_TRUE(waitUntil([&] { return ann.has(CallPhase::ended(CallEndReason::busy)); }));
    EXPECT_EQ(ann.signalling->logs.last(), QStringLiteral("busy 0"));
    // Refusing Ann must not disturb the call that Bob is already in.
    EXPECT_TRUE(bob.has(CallPhase::active()));
}

} // namespace
} // namespace tessarin::test

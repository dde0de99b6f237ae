// Two coordinators with real engines, their call signals carried directly from one to the other.
#include "CallFakes.h"

#include "Platform/CallMedia/WebRTCCallEngine.h"
#include "Tessarin/Calls/CallCoordinator.h"
#include "Tessarin/Calls/CallDefaults.h"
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


class Party;

// Delivers every call signal to the other party's coordinator on a later turn of the event loop.
class LoopbackSignalling final : public CallSignalling {
public:
    Party* self = nullptr;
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
    void deliver(const UserID& peer, ReceivedCallSignal signal);
};

class Party {
public:
    UserID user = UserID::random();
    DeviceID device = DeviceID::random();
    std::shared_ptr<LoopbackSignalling> signalling = std::make_shared<LoopbackSignalling>();
    QList<WebRTCCallEngine*> engines;
    QByteArray decoded;
    std::unique_ptr<CallCoordinator> coordinator;

    explicit Party(int frequency)
    {
        signalling->self = this;
        CallCoordinator::Dependencies dependencies = productionCallDependencies(signalling);
        dependencies.soundOutput = std::make_shared<FakeSoundOutput>();
        dependencies.engineFactory = [this, frequency] {
            WebRTCCallEngine::Options options;
            options.audioSource = QStringLiteral("audiotestsrc is-live=true wave=sine volume=0.5 freq=%1").arg(frequency);
            options.audioSink = QStringLiteral("fakesink sync=false");
            options.localAddresses = {QHostAddress(QHostAddress::LocalHost)};
            auto engine = std::make_shared<WebRTCCallEngine>(options);
            engine->onDecodedAudioForTests = [this](const QByteArray& pcm) { decoded.append(pcm); };
            engines.append(engine.get());
            return engine;
        };
        coordinator = std::make_unique<CallCoordinator>(std::move(dependencies));
    }

    CallPhase phase() const { return coordinator->current() ? coordinator->current()->phase : CallPhase::ended(CallEndReason::hangup); }
    bool has(CallPhase wanted) const { return coordinator->current() && coordinator->current()->phase == wanted; }
};

void LoopbackSignalling::deliver(const UserID& peer, ReceivedCallSignal signal)
{
    const auto target = parties.find(peer);
    if (target == parties.end())
        throw std::runtime_error("unknown peer");
    signal.peerUserID = self->user;
    signal.senderDeviceID = self->device;
    signal.messageID = MessageID::random();
    if (rewrite) {
        if (signal.sdp)
            signal.sdp = rewrite(*signal.sdp);
        if (signal.candidates) {
            for (CallCandidate& candidate : *signal.candidates)
                candidate.c = rewrite(candidate.c);
        }
    }
    Party* receiver = target->second;
    QTimer::singleShot(0, receiver->coordinator.get(), [receiver, signal] { receiver->coordinator->handle(signal); });
}

QCoro::Task<void> LoopbackSignalling::sendCallInvite(UserID peer, QString callId, QString sdp, qint64 expiresAt)
{
    ReceivedCallSignal signal;
    signal.kind = ReceivedCallSignal::Kind::invite;
    signal.callId = callId;
    signal.sdp = sdp;
    signal.expiresAt = expiresAt;
    deliver(peer, signal);
    co_return;
}

QCoro::Task<void> LoopbackSignalling::sendCallAnswer(UserID peer, QString callId, QString sdp)
{
    ReceivedCallSignal signal;
    signal.kind = ReceivedCallSignal::Kind::answer;
    signal.callId = callId;
    signal.sdp = sdp;
    deliver(peer, signal);
    co_return;
}

QCoro::Task<void> LoopbackSignalling::sendCallRinging(UserID peer, QString callId)
{
    ReceivedCallSignal signal;
    signal.kind = ReceivedCallSignal::Kind::ringing;
    signal.callId = callId;
    deliver(peer, signal);
    co_return;
}

QCoro::Task<void> LoopbackSignalling::sendCallCandidates(UserID peer, QString callId, QList<CallCandidate> candidates)
{
    ReceivedCallSignal signal;
    signal.kind = ReceivedCallSignal::Kind::candidates;
    signal.callId = callId;
    signal.candidates = candidates;
    deliver(peer, signal);
    co_return;
}

QCoro::Task<void> LoopbackSignalling::sendCallNegotiate(UserID peer, QString callId, QString sdp, QString sdpType, qint64 seq)
{
    ReceivedCallSignal signal;
    signal.kind = ReceivedCallSignal::Kind::negotiate;
    signal.callId = callId;
    signal.sdp = sdp;
    signal.sdpType = sdpType;
    signal.seq = seq;
    deliver(peer, signal);
    co_return;
}

QCoro::Task<void> LoopbackSignalling::sendCallHangup(UserID peer, QString callId, QString reason, std::optional<QString> toDevice)
{
    ReceivedCallSignal signal;
    signal.kind = ReceivedCallSignal::Kind::hangup;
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

// Carries the media between two engines through two sockets of its own, until it stops.
class UdpForwarder {
public:
    QUdpSocket towardCaller; // what the callee sees as the caller
    QUdpSocket towardCallee; // what the caller sees as the callee
    quint16 callerPort = 0;
    quint16 calleePort = 0;
    bool running = true;

    UdpForwarder()
    {
        towardCaller.bind(QHostAddress::LocalHost, 0);
        towardCallee.bind(QHostAddress::LocalHost, 0);
        QObject::connect(&towardCaller, &QUdpSocket::readyRead, [this] { pump(towardCaller, towardCallee, callerPort); });
        QObject::connect(&towardCallee, &QUdpSocket::readyRead, [this] { pump(towardCallee, towardCaller, calleePort); });
    }

    // Replaces the engines' own ports by the forwarder's, learning them on the way.
    QString rewrite(const QString& text, bool fromCaller)
    {
        if (!running)
            return text;
        static const QRegularExpression candidate(QStringLiteral("(candidate:\\S+ \\d+ \\S+ \\d+ 127\\.0\\.0\\.1 )(\\d+)"));
        QString result = text;
        QRegularExpressionMatchIterator matches = candidate.globalMatch(text);
        while (matches.hasNext()) {
            const QRegularExpressionMatch match = matches.next();
            const quint16 port = static_cast<quint16>(match.captured(2).toUInt());
            (fromCaller ? callerPort : calleePort) = port;
            const quint16 replacement = fromCaller ? towardCaller.localPort() : towardCallee.localPort();
            result.replace(match.captured(0), match.captured(1) + QString::number(replacement));
        }
        return result;
    }

private:
    void pump(QUdpSocket& from, QUdpSocket& through, quint16 destination)
    {
        while (from.hasPendingDatagrams()) {
            const QByteArray datagram = from.receiveDatagram().data();
            if (running && destination != 0)
                through.writeDatagram(datagram, QHostAddress::LocalHost, destination);
        }
    }
};

class CallLoopbackCallTest : public ::testing::Test {
protected:
    Party ann{440};
    Party bob{880};
    Party cat{660};

    CallLoopbackCallTest()
    {
        for (Party* party : {&ann, &bob, &cat}) {
            for (Party* other : {&ann, &bob, &cat})
                party->signalling->parties[other->user] = other;
        }
    }

    void TearDown() override
    {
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

TEST_F(CallLoopbackCallTest, CallAnsweredTalkedAndHungUp)
{
    runTask(ann.coordinator->startCall(bob.user));
    ASSERT_TRUE(waitUntil([&] { return bob.has(CallPhase::incoming()); }));
    ASSERT_TRUE(waitUntil([&] { return ann.coordinator->current()->remoteRinging; }));
    runTask(bob.coordinator->accept());
    ASSERT_TRUE(waitUntil([&] { return ann.has(CallPhase::active()) && bob.has(CallPhase::active()); }));
    ASSERT_TRUE(waitUntil([&] { return ann.decoded.size() > 50 * 1920 && bob.decoded.size() > 50 * 1920; }));
    // The first sample comes at connection; a later one counts the audio.
    ASSERT_TRUE(waitUntil([&] {
        const auto& stats = ann.coordinator->current()->stats;
        return stats && stats->receivedAudioPackets > 0;
    }));
    EXPECT_TRUE(ann.coordinator->current()->stats->srtpCipher->contains(QStringLiteral("AEAD_AES_")));

    runTask(ann.coordinator->hangUp());
    ASSERT_TRUE(waitUntil([&] { return bob.has(CallPhase::ended(CallEndReason::remoteHangup)); }));
    EXPECT_EQ(ann.phase(), CallPhase::ended(CallEndReason::hangup));
    EXPECT_EQ(ann.signalling->logs.size(), 1);
    EXPECT_TRUE(ann.signalling->logs.value(0).startsWith(QStringLiteral("completed ")));
    EXPECT_TRUE(bob.signalling->logs.isEmpty());
    EXPECT_FALSE(ann.coordinator->engine());
    EXPECT_FALSE(bob.coordinator->engine());
}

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
    ASSERT_TRUE(waitUntil([&] { return ann.coordinator->current()->reconnecting; }));
    ASSERT_TRUE(waitUntil([&] { return ann.coordinator->machine.call->restarts >= 1; }));
    const qsizetype before = bob.decoded.size();
    ASSERT_TRUE(waitUntil([&] { return !ann.coordinator->current()->reconnecting && bob.decoded.size() > before + 25 * 1920; }));
    EXPECT_TRUE(ann.has(CallPhase::active()));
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
    EXPECT_EQ(ann.signalling->logs, (QStringList{"declined 0"}));

    // Bob in a call with Cat: Ann's call is refused as busy.
    runTask(cat.coordinator->startCall(bob.user));
    ASSERT_TRUE(waitUntil([&] { return bob.has(CallPhase::incoming()); }));
    runTask(bob.coordinator->accept());
    ASSERT_TRUE(waitUntil([&] { return bob.has(CallPhase::active()); }));
    ann.coordinator->machine.call.reset();
    ann.coordinator->publishState();
    runTask(ann.coordinator->startCall(bob.user));
    ASSERT_TRUE(waitUntil([&] { return ann.has(CallPhase::ended(CallEndReason::busy)); }));
    EXPECT_EQ(ann.signalling->logs.last(), QStringLiteral("busy 0"));
    EXPECT_TRUE(bob.has(CallPhase::active()));
}

} // namespace
} // namespace tessarin::test

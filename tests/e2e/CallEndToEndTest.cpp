// Calls between two clients through the reference server: the coordinators' signals travel as
// sealed messages, the media flows between real engines on 127.0.0.1.

#include "tests/e2e/ServerFixture.h"

#include "Tessarin/Calls/CallCoordinator.h"
#include "Tessarin/Calls/CallDefaults.h"
#include "Tessarin/Calls/SessionCallSignalChannel.h"
#include "TessarinKit/Messaging/CallSignalling.h"
#include "TessarinCore/Crypto/Conversation.h"
#include "tests/calls/ToneEngine.h"
#include "tests/calls/UdpForwarder.h"
#include "tests/calls/WaitUntil.h"

#include <gtest/gtest.h>

namespace tessarin {
namespace {

using test::SessionClient;
using test::waitUntil;

// The session's channel with descriptions and candidates rewritten on their way out, so the
// media can be sent through a forwarder that the test stops.
class RewritingChannel final : public CallSignalChannel {
public:
    explicit RewritingChannel(ChatSession& session) : m_inner(session) {}
    // May be set or replaced at any time before a send, because apply() looks at it on every call.
    // The tests set it before the call starts, since the invite already carries the first
    // description.
    std::function<QString(const QString&)> rewrite;

    QCoro::Task<void> sendCallInvite(UserID peer, QString callId, QString sdp, qint64 expiresAt) override
    {
        // Just the description is rewritten. The call ID and the expiry pass through unchanged, so
        // both sides still speak of the same call.
        co_await m_inner.sendCallInvite(peer, callId, apply(sdp), expiresAt);
    }
    QCoro::Task<void> sendCallAnswer(UserID peer, QString callId, QString sdp) override
    {
        co_await m_inner.sendCallAnswer(peer, callId, apply(sdp));
    }
    QCoro::Task<void> sendCallRinging(UserID peer, QString callId) override
    {
        co_await m_inner.sendCallRinging(peer, callId);
    }
    QCoro::Task<void> sendCallCandidates(UserID peer, QString callId, QList<CallCandidate> candidates) override
    {
        // The list is a by-value parameter, so rewriting it in place changes this coroutine's own
        // copy and leaves the caller's list as it was.
        for (CallCandidate& candidate : candidates)
            candidate.c = apply(candidate.c);
        co_await m_inner.sendCallCandidates(peer, callId, candidates);
    }
    QCoro::Task<void> sendCallNegotiate(UserID peer, QString callId, QString sdp, QString sdpType, qint64 seq) override
    {
        // A renegotiation carries a description too and needs the same rewriting as the invite and
        // the answer. Its type and sequence number stay as the coordinator set them.
        co_await m_inner.sendCallNegotiate(peer, callId, apply(sdp), sdpType, seq);
    }
    QCoro::Task<void> sendCallHangup(UserID peer, QString callId, QString reason,
                                     std::optional<QString> toDevice) override
    {
        co_await m_inner.sendCallHangup(peer, callId, reason, toDevice);
    }
    QCoro::Task<MessageID> sendCallLog(UserID peer, QString callId, QString outcome, qint64 durationSec) override
    {
        co_return co_await m_inner.sendCallLog(peer, callId, outcome, durationSec);
    }
    QCoro::Task<TurnCredentials> turnCredentials() override { co_return co_await m_inner.turnCredentials(); }
    QCoro::Task<std::optional<DeviceID>> currentDeviceID() override { co_return co_await m_inner.currentDeviceID(); }

private:
    // Calling an empty std::function throws, so without a rewrite the text goes out unchanged. The
    // second test relies on this.
    QString apply(const QString& text) const { return rewrite ? rewrite(text) : text; }
    SessionCallSignalChannel m_inner;
};

// One client with its call coordinator; received call signals go straight to the coordinator.
class CallParty {
public:
    // The parameter hides the member and is moved from by the first initializer, so everything
    // after it goes through this->client. The member is declared before channel and is therefore
    // set by the time the channel asks it for its session.
    CallParty(std::unique_ptr<SessionClient> client, int frequency)
        : client(std::move(client)), channel(std::make_shared<RewritingChannel>(*this->client->session))
    {
        // Starts from the production dependencies and replaces two of them, so the tests run the
        // rest as the application would.
        CallCoordinator::Dependencies dependencies = productionCallDependencies(channel);
        dependencies.soundOutput = nullptr;
        // The lambdas here and below keep a pointer to this party, so it must stay at one address
        // for as long as the coordinator lives. That is why party() hands it out behind a
        // unique_ptr.
        dependencies.engineFactory = [this, frequency] {
            return test::toneEngine(frequency, [this](const QByteArray& pcm) { decoded += pcm.size(); });
        };
        coordinator = std::make_unique<CallCoordinator>(std::move(dependencies));
        // Empties the queue on each notification, so it does not depend on one notification per
        // event. Other events are taken and dropped here, which is why callLogs() reads the store.
        // The coordinator as context object ends the connection when it is destroyed.
        QObject::connect(this->client->events.get(), &SessionEventStream::changed, coordinator.get(), [this] {
            while (std::optional<SessionEvent> event = this->client->events->takeNext()) {
                if (const auto* signal = std::get_if<SessionEvents::CallSignalReceived>(&*event))
                    coordinator->handle(signal->signal);
            }
        });
    }

    bool has(CallPhase phase) const { return coordinator->current() && coordinator->current()->phase == phase; }
    UserID user() const { return client->userID(); }
    // The call logs stored in the conversation with the peer.
    int callLogs(const CallParty& peer) const
    {
        // Looks at 50 messages at most, so the count is exact for short conversations such as
        // those in these tests.
        int count = 0;
        for (const MessageRecord& message : client->store->fetchMessagesBefore(
                 Conversation::directID(user(), peer.user()), std::nullopt, 50))
            count += message.kind == QLatin1String("callLog") ? 1 : 0;
        return count;
    }

    std::unique_ptr<SessionClient> client;
    std::shared_ptr<RewritingChannel> channel;
    // Bytes of decoded audio since the party was made. It is not reset, so a test that wants new
    // audio compares with an earlier value.
    qint64 decoded = 0;
    // Declared last and so destroyed first, while the counter, the channel and the client that it
    // works with still exist.
    std::unique_ptr<CallCoordinator> coordinator;
};

class CallEndToEndTest : public test::ServerFixture {
protected:
    std::unique_ptr<CallParty> party(const QString& name, int frequency)
    {
        return std::make_unique<CallParty>(client(name), frequency);
    }

    // Ends the calls that are still live and waits for the others to hear of it, so that no party
    // is taken down in the middle of a call.
    void hangUpAll(std::initializer_list<CallParty*> parties)
    {
        for (CallParty* p : parties) {
            // Looked up afresh for each party, because the hang-up of an earlier one may have
            // ended this call in the meantime.
            if (p->coordinator->current() && p->coordinator->current()->phase.isLive())
                test::runTask(p->coordinator->hangUp());
        }
        waitUntil([&] {
            for (CallParty* p : parties) {
                if (p->coordinator->current() && p->coordinator->current()->phase.isLive())
                    return false;
            }
            return true;
        });
    }
};

TEST_F(CallEndToEndTest, ACallIsAnsweredTalkedRestartedAndHungUpWithOneLogEachSide)
{
    auto ann = party(QStringLiteral("ann"), 440);
    auto bob = party(QStringLiteral("bob"), 880);
    test::UdpForwarder forwarder;
    ann->channel->rewrite = [&](const QString& text) { return forwarder.rewrite(text, true); };
    bob->channel->rewrite = [&](const QString& text) { return forwarder.rewrite(text, false); };

    test::runTask(ann->coordinator->startCall(bob->user()));
    ASSERT_TRUE(waitUntil([&] { return bob->has(CallPhase::incoming()); }));
    ASSERT_TRUE(waitUntil([&] { return ann->coordinator->current()->remoteRinging; }));
    test::runTask(bob->coordinator->accept());
    ASSERT_TRUE(waitUntil([&] { return ann->has(CallPhase::active()) && bob->has(CallPhase::active()); }));
    // The active phase alone does not prove that media flows. Each side must have decoded more
    // than 25 * 1920 = 48000 bytes, which covers both directions.
    ASSERT_TRUE(waitUntil([&] { return ann->decoded > 25 * 1920 && bob->decoded > 25 * 1920; }));

    // The path goes away: the engines notice the silence and the caller restarts ICE over the
    // server with new credentials; the audio comes back on the direct path.
    forwarder.running = false;
    ASSERT_TRUE(waitUntil([&] { return ann->coordinator->current()->reconnecting; }));
    ASSERT_TRUE(waitUntil([&] { return ann->coordinator->machine.call->restarts >= 1; }));
    // Taken after the restart was counted, so the audio awaited next is new. With 60000 bytes
    // here, Bob has to pass 108000.
    const qint64 before = bob->decoded;
    ASSERT_TRUE(waitUntil([&] { return !ann->coordinator->current()->reconnecting && bob->decoded > before + 25 * 1920; }));

    // The wait above accepts one restart or more. This check, made once the audio is back, demands
    // that a single one was enough.
    EXPECT_EQ(ann->coordinator->machine.call->restarts, 1);

    test::runTask(ann->coordinator->hangUp());
    // One hang-up gives two endings: remoteHangup for Bob, and hangup for Ann, who asked for it.
    ASSERT_TRUE(waitUntil([&] { return bob->has(CallPhase::ended(CallEndReason::remoteHangup)); }));
    ASSERT_TRUE(waitUntil([&] { return bob->callLogs(*ann) == 1; }));
    EXPECT_EQ(ann->callLogs(*bob), 1);
    EXPECT_TRUE(ann->has(CallPhase::ended(CallEndReason::hangup)));
}

TEST_F(CallEndToEndTest, ADeclinedCallAndABusyCalleeEndTheCallerWithTheirReasons)
{
    auto ann = party(QStringLiteral("ann"), 440);
    auto bob = party(QStringLiteral("bob"), 880);
    auto cat = party(QStringLiteral("cat"), 660);

    test::runTask(ann->coordinator->startCall(bob->user()));
    ASSERT_TRUE(waitUntil([&] { return bob->has(CallPhase::incoming()); }));
    test::runTask(bob->coordinator->decline());
    ASSERT_TRUE(waitUntil([&] { return ann->has(CallPhase::ended(CallEndReason::declined)); }));
    ASSERT_TRUE(waitUntil([&] { return bob->callLogs(*ann) == 1; }));

    // Bob talks with Cat; Ann's call is refused as busy.
    test::runTask(cat->coordinator->startCall(bob->user()));
    // Bob's previous call ended when he declined it, so an incoming phase now can only be Cat's
    // call.
    ASSERT_TRUE(waitUntil([&] { return bob->has(CallPhase::incoming()); }));
    test::runTask(bob->coordinator->accept());
    ASSERT_TRUE(waitUntil([&] { return bob->has(CallPhase::active()) && cat->has(CallPhase::active()); }));
    // The declined call is still Ann's current one, as the wait above shows. It is removed from
    // the machine and the state published again, so the next call starts from a coordinator
    // without a call.
    ann->coordinator->machine.call.reset();
    ann->coordinator->publishState();
    test::runTask(ann->coordinator->startCall(bob->user()));
    ASSERT_TRUE(waitUntil([&] { return ann->has(CallPhase::ended(CallEndReason::busy)); }));
    // The refusal must leave the running call with Cat untouched.
    EXPECT_TRUE(bob->has(CallPhase::active()));
    hangUpAll({ann.get(), bob.get(), cat.get()});
}

} // namespace
} // namespace tessarin

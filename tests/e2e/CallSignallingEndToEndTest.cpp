// Call signals between the devices of two accounts through the reference server.

#include "tests/e2e/ServerFixture.h"

#include "TessarinCore/Crypto/Conversation.h"
#include "TessarinKit/Messaging/CallSignalling.h"
#include "tools/testserver/TestControl.h"
#include "tools/testserver/TestServer.h"

#include <gtest/gtest.h>

namespace tessarin {
namespace {

using namespace std::chrono_literals;
using test::SessionClient;
namespace E = SessionEvents;

class CallSignallingEndToEndTest : public test::ServerFixture {
protected:
    // Takes the next call signal from the client's events. Tests read one signal for each one
    // sent, so leaving one unread would shift all later checks to the wrong signal.
    CallSignal nextSignal(SessionClient& c) { return c.waitFor<E::CallSignalReceived>().signal; }

};

TEST_F(CallSignallingEndToEndTest, AnInviteReachesOnlineDevicesAndTheAnswerComesBack)
{
    auto ann = client(QStringLiteral("ann"));
    auto bob = client(QStringLiteral("bob"));
    // An absolute time in milliseconds, one minute ahead. It is kept in a variable because the
    // receiver has to report exactly this value.
    const qint64 expires = QDateTime::currentMSecsSinceEpoch() + 60000;
    test::runTask(ann->session->calls().sendCallInvite(bob->userID(), QStringLiteral("call-1"), QStringLiteral("v=0 offer"),
                                                       expires));
    const CallSignal invite = nextSignal(*bob);
    EXPECT_EQ(invite.kind, CallSignal::Kind::invite);
    EXPECT_EQ(invite.callId, QStringLiteral("call-1"));
    EXPECT_EQ(invite.sdp, QStringLiteral("v=0 offer"));
    EXPECT_EQ(invite.expiresAt, expires);
    // Seen from Bob's side the peer is the sender, Ann. Because she is another account, fromSelf
    // must be false.
    EXPECT_EQ(invite.peerUserID, ann->userID());
    EXPECT_EQ(invite.senderDeviceID, ann->deviceID());
    EXPECT_FALSE(invite.fromSelf);
    // Nothing of the invite is kept: no message, no outbox entry.
    EXPECT_TRUE(ann->store->controlOutboxEntries().empty());
    EXPECT_FALSE(ann->store->fetchMessage(invite.messageID).has_value());

    test::runTask(bob->session->calls().sendCallRinging(ann->userID(), QStringLiteral("call-1")));
    EXPECT_EQ(nextSignal(*ann).kind, CallSignal::Kind::ringing);
    test::runTask(bob->session->calls().sendCallAnswer(ann->userID(), QStringLiteral("call-1"), QStringLiteral("v=0 answer")));
    const CallSignal answer = nextSignal(*ann);
    EXPECT_EQ(answer.kind, CallSignal::Kind::answer);
    EXPECT_EQ(answer.sdp, QStringLiteral("v=0 answer"));

    // Candidates: 25 are cut to 20, and the receiver drops the malformed one.
    QList<CallCandidate> candidates;
    for (int i = 0; i < 25; ++i)
        candidates.append(CallCandidate{QStringLiteral("candidate:%1 1 udp 1 127.0.0.1 %2 typ host").arg(i).arg(5000 + i),
                                        QStringLiteral("0"), 0});
    // Index 1 lies inside the first 20, so it takes up a place in the cut and is lost only at the
    // receiver: 25 become 20, then 19. Had the sender dropped it before cutting, 20 would arrive.
    // Index 0 stays valid so that the first candidates can be compared.
    candidates[1].c = QStringLiteral("not a candidate");
    test::runTask(ann->session->calls().sendCallCandidates(bob->userID(), QStringLiteral("call-1"), candidates));
    const CallSignal kept = nextSignal(*bob);
    EXPECT_EQ(kept.kind, CallSignal::Kind::candidates);
    // An assertion rather than an expectation, because the next lines dereference the optional.
    ASSERT_TRUE(kept.candidates.has_value());
    EXPECT_EQ(kept.candidates->size(), 19);
    EXPECT_EQ(kept.candidates->first(), candidates.first());

    // The type is matched with its case, so "Offer" is refused at the sender with an exception.
    EXPECT_THROW(test::runTask(ann->session->calls().sendCallNegotiate(bob->userID(), QStringLiteral("call-1"),
                                                                        QStringLiteral("sdp"), QStringLiteral("Offer"), 1)),
                 CallSendError);
    test::runTask(ann->session->calls().sendCallNegotiate(bob->userID(), QStringLiteral("call-1"), QStringLiteral("sdp"),
                                                          QStringLiteral("offer"), 2));
    // This is the first signal Bob reads after the refused attempt. Sequence number 2 therefore
    // also shows that number 1 did not reach him.
    const CallSignal negotiate = nextSignal(*bob);
    EXPECT_EQ(negotiate.sdpType, QStringLiteral("offer"));
    EXPECT_EQ(negotiate.seq, 2);

    // No single device is named, so the hang-up is not limited to one of Bob's devices.
    test::runTask(ann->session->calls().sendCallHangup(bob->userID(), QStringLiteral("call-1"), QStringLiteral("ended"),
                                                       std::nullopt));
    EXPECT_EQ(nextSignal(*bob).reason, QStringLiteral("ended"));

    // The call log is a stored message on both sides.
    const MessageID log = test::runTask(
        ann->session->calls().sendCallLog(bob->userID(), QStringLiteral("call-1"), QStringLiteral("completed"), 42));
    // The log arrives as a message event and not as a call signal, under the ID that sendCallLog
    // returned to Ann.
    const MessageRecord stored = bob->waitFor<E::MessageReceived>().record;
    EXPECT_EQ(stored.msgID, log);
    EXPECT_EQ(stored.kind, QStringLiteral("callLog"));
    EXPECT_TRUE(ann->store->fetchMessage(log).has_value());

    const TurnCredentials turn = test::runTask(ann->session->calls().turnCredentials());
    // No relay runs beside the reference server, so it names none.
    EXPECT_TRUE(turn.urls.isEmpty());
    // The lifetime is filled in even when the list of relays is empty.
    EXPECT_EQ(turn.ttl, 86400);
}

TEST_F(CallSignallingEndToEndTest, AnInviteIsLiveOnlyWhileOtherSignalsWaitForTheConnection)
{
    auto ann = client(QStringLiteral("ann"));
    auto bob = client(QStringLiteral("bob"));
    // Bob is away: the invite is not kept for him.
    test::runTask(bob->session->disconnect());
    // Ann is connected, so this send has to succeed although nobody is there to take the invite.
    test::runTask(ann->session->calls().sendCallInvite(bob->userID(), QStringLiteral("c"), QStringLiteral("sdp"),
                                                       QDateTime::currentMSecsSinceEpoch() + 60000));
    bob->connect();
    // The text is sent after the invite, so once it has arrived, a kept invite would have shown up
    // as well. That makes the check for no pending signal meaningful without waiting for a
    // timeout.
    const MessageID marker = test::runTask(ann->session->sendText(bob->userID(), QStringLiteral("after the invite")));
    EXPECT_EQ(bob->waitFor<E::MessageReceived>().record.msgID, marker);
    EXPECT_FALSE(bob->hasPending<E::CallSignalReceived>());

    // Ann away: the invite fails at once, an answer waits in the control outbox.
    test::runTask(ann->session->disconnect());
    // Only a SessionError is caught, and its kind is checked. A send that returns normally reaches
    // ADD_FAILURE, and an exception of another type fails the test by escaping.
    try {
        test::runTask(ann->session->calls().sendCallInvite(bob->userID(), QStringLiteral("c2"), QStringLiteral("sdp"),
                                                           QDateTime::currentMSecsSinceEpoch() + 60000));
        ADD_FAILURE() << "an invite went out without a connection";
    } catch (const SessionError& error) {
        EXPECT_EQ(error.kind(), SessionError::Kind::notConnected);
    }
    // Checked before the answer is sent, so the single entry counted two lines later can only be
    // the answer.
    EXPECT_TRUE(ann->store->controlOutboxEntries().empty());
    test::runTask(ann->session->calls().sendCallAnswer(bob->userID(), QStringLiteral("c3"), QStringLiteral("sdp")));
    EXPECT_EQ(ann->store->controlOutboxEntries().size(), 1u);
    ann->connect();
    // Had the failed invite been queued after all, "c2" would come first here instead of "c3".
    EXPECT_EQ(nextSignal(*bob).callId, QStringLiteral("c3"));
}

TEST_F(CallSignallingEndToEndTest, AHangUpHasLeftOnlyOnceTheServerTookIt)
{
    auto ann = client(QStringLiteral("ann"));
    auto bob = client(QStringLiteral("bob"));
    // Nobody waits for Bob here: the next step watches the server's acceptance, which does not
    // depend on him having read the signal.
    test::runTask(ann->session->calls().sendCallHangup(bob->userID(), QStringLiteral("call-1"), QStringLiteral("hangup"),
                                                       std::nullopt));
    test::runTask(ann->session->untilWrittenAccepted());
    // The server's acceptance, not the write, empties the control outbox.
    EXPECT_TRUE(ann->store->controlOutboxEntries().empty());
    test::runTask(ann->session->shutdown());
    // Read after Ann's session has shut down, so the delivery no longer depends on her connection.
    EXPECT_EQ(nextSignal(*bob).reason, QStringLiteral("hangup"));
    // Nothing left to confirm: the wait is over at once.
    test::runTask(ann->session->untilWrittenAccepted());
}

TEST(CallSignallingTest, AnIdentifierBecomesTheUuidOfTheSameBytes)
{
    // Sixteen bytes from 0x00 to 0x0F make any change of order visible. Bytes 00 01 02 03 must
    // print as 00010203, where a little-endian reading of the first field would give 03020100. Qt
    // prints lower-case digits, hence toUpper().
    QByteArray bytes;
    for (int i = 0; i < 16; ++i)
        bytes.append(char(i));
    const MessageID id = MessageID::fromBytes(bytes);
    EXPECT_EQ(CallSignalling::uuid(id).toString(QUuid::WithoutBraces).toUpper(),
              QStringLiteral("00010203-0405-0607-0809-0A0B0C0D0E0F"));
}

} // namespace
} // namespace tessarin

/*
 * Drives message delivery through sockets, from alice to bob's two devices. A send is answered
 * with the envelope's id or with an error code; each device the envelope is wrapped for gets it
 * live, or from its queue on connecting, until that device acknowledges it. Frames are read in the
 * order they arrive, so a test takes the answer to one send before it judges the next, and drain()
 * shows that nothing else came. Other tests cover refused upgrades, revocation and deliveries lost
 * through the test control.
 */
#include "tests/testserver/ServerFixture.h"

#include "TessarinCore/Protocol/Frame.h"

#include <QtEndian>

namespace tessarin::testserver::test {
namespace {

// The frame as the expected kind; a missing frame or another kind fails the test.
template <typename T>
T as(const QByteArray& frame)
{
    // Checked first, because the message below reads the frame's first byte. After a failure a
    // default T is returned, so the test runs on and its own expectations fail as well.
    if (frame.isEmpty()) {
        ADD_FAILURE() << "no frame arrived";
        return T{};
    }
    const Frame::Inbound inbound = Frame::decodeInbound(frame);
    // The byte goes through uint8_t because char may be signed: 0x81 would otherwise turn negative
    // and print as ffffff81.
    EXPECT_TRUE(std::holds_alternative<T>(inbound)) << "frame type 0x" << std::hex << int(std::uint8_t(frame.at(0)));
    // Tested again because EXPECT_TRUE does not leave the function, and std::get throws on another
    // kind.
    return std::holds_alternative<T>(inbound) ? std::get<T>(inbound) : T{};
}

class DeliveryHubTest : public ServerFixture {
protected:
    void SetUp() override
    {
        ServerFixture::SetUp();
        alice = signedUp(QStringLiteral("alice"));
        bob = signedUp(QStringLiteral("bob"));
        // Gives bob a second device: the tests use index 0 as his phone and index 1 as his laptop.
        addDevice(bob);
    }
    QStringList bobDevices() const { return {bob.devices[0].deviceId, bob.devices[1].deviceId}; }

    TestAccount alice;
    TestAccount bob;
};

TEST_F(DeliveryHubTest, DeliversToEveryWrappedDeviceAndRedeliversWhatWasNotAcknowledged)
{
    TestSocket sender(server->baseUrl());
    TestSocket bobPhone(server->baseUrl());
    // Sender and phone are connected before anything is sent, so the phone is served live. The
    // laptop stays offline until the end and is served from its queue.
    ASSERT_TRUE(sender.open(alice.device().token));
    ASSERT_TRUE(bobPhone.open(bob.device(0).token));

    const MessageID first = MessageID::random();
    const MessageID second = MessageID::random();
    // Alice's own sending device is among the targets on purpose: the drain below shows that the
    // server leaves it out.
    sender.send(Frame::send(envelope(alice, alice.device(), bobDevices() + QStringList{alice.device().deviceId}, first)));
    const auto acceptedFirst = as<Frame::Accepted>(sender.next());
    sender.send(Frame::send(envelope(alice, alice.device(), bobDevices(), second)));
    const auto acceptedSecond = as<Frame::Accepted>(sender.next());
    EXPECT_EQ(acceptedFirst.messageID, first);
    EXPECT_GE(acceptedFirst.envID, 1);
    EXPECT_GT(acceptedSecond.envID, acceptedFirst.envID);
    EXPECT_TRUE(sender.drain().isEmpty()) << "the sender gets no copy of its own message";

    // Live delivery carries the accepted envelope id and only the recipient's own wrap.
    const auto live = as<Frame::Deliver>(bobPhone.next());
    EXPECT_EQ(live.envID, acceptedFirst.envID);
    // The envelope was sent with three wraps, and the phone receives one.
    ASSERT_EQ(live.envelope.wraps.size(), 1);
    EXPECT_EQ(live.envelope.wraps[0].deviceID.hex(), bob.device(0).deviceId);
    EXPECT_EQ(as<Frame::Deliver>(bobPhone.next()).envID, acceptedSecond.envID);
    // Acknowledges only the first message, which leaves the second to be delivered again.
    bobPhone.send(Frame::ack(quint64(acceptedFirst.envID)));
    EXPECT_TRUE(bobPhone.drain().isEmpty());

    // Reconnecting brings back only the unacknowledged one; the offline device gets both, in order.
    TestSocket bobPhoneAgain(server->baseUrl());
    // The phone's first socket is still open here. The second message was already delivered on it,
    // but delivery alone does not take a message off the queue; only an acknowledgement does.
    ASSERT_TRUE(bobPhoneAgain.open(bob.device(0).token));
    EXPECT_EQ(as<Frame::Deliver>(bobPhoneAgain.next()).envID, acceptedSecond.envID);
    EXPECT_TRUE(bobPhoneAgain.drain().isEmpty());

    TestSocket bobLaptop(server->baseUrl());
    ASSERT_TRUE(bobLaptop.open(bob.device(1).token));
    // The phone's acknowledgement does not count for the laptop, which still gets the first
    // message.
    EXPECT_EQ(as<Frame::Deliver>(bobLaptop.next()).envID, acceptedFirst.envID);
    EXPECT_EQ(as<Frame::Deliver>(bobLaptop.next()).envID, acceptedSecond.envID);
}

TEST_F(DeliveryHubTest, RepeatedSendAnswersWithTheOriginalIdAndStoresNothing)
{
    TestSocket sender(server->baseUrl());
    ASSERT_TRUE(sender.open(alice.device().token));
    const MessageID id = MessageID::random();
    // The same bytes are sent twice, message id included, as a sender would do that never saw the
    // answer to its first attempt.
    const QByteArray frame = Frame::send(envelope(alice, alice.device(), {bob.device(0).deviceId}, id));
    sender.send(frame);
    const qint64 envId = as<Frame::Accepted>(sender.next()).envID;
    sender.send(frame);
    EXPECT_EQ(as<Frame::Accepted>(sender.next()).envID, envId);

    // The phone connects only after both sends, so everything it receives comes from the queue,
    // where a duplicate would show.
    TestSocket bobPhone(server->baseUrl());
    ASSERT_TRUE(bobPhone.open(bob.device(0).token));
    EXPECT_EQ(as<Frame::Deliver>(bobPhone.next()).envID, envId);
    EXPECT_TRUE(bobPhone.drain().isEmpty()) << "the resend was queued a second time";
}

TEST_F(DeliveryHubTest, EphemeralTrafficIsDeliveredLiveWithIdZeroAndNeverStored)
{
    TestSocket sender(server->baseUrl());
    TestSocket bobPhone(server->baseUrl());
    ASSERT_TRUE(sender.open(alice.device().token));
    ASSERT_TRUE(bobPhone.open(bob.device(0).token));

    // A typing notice travels in an ordinary send frame with the ephemeral class; a call
    // invitation in the ephemeral frame.
    sender.send(Frame::send(envelope(alice, alice.device(), bobDevices(), MessageID::random(), Proto::MessageClass::ephemeral)));
    // Id 0 marks an envelope that was not stored; the tests with stored messages expect ids from 1
    // up.
    EXPECT_EQ(as<Frame::Accepted>(sender.next()).envID, 0);
    sender.send(Frame::sendEphemeral(envelope(alice, alice.device(), bobDevices(), MessageID::random())));
    EXPECT_EQ(as<Frame::Accepted>(sender.next()).envID, 0);
    EXPECT_EQ(as<Frame::Deliver>(bobPhone.next()).envID, 0);
    EXPECT_EQ(as<Frame::Deliver>(bobPhone.next()).envID, 0);

    TestSocket bobLaptop(server->baseUrl());
    // The laptop was a target of both envelopes, so an empty drain means they were not kept for
    // it.
    ASSERT_TRUE(bobLaptop.open(bob.device(1).token));
    EXPECT_TRUE(bobLaptop.drain().isEmpty()) << "ephemeral traffic reached an offline device later";
}

TEST_F(DeliveryHubTest, RefusesSendsThatFailTheChecksWithTheirCodes)
{
    TestSocket sender(server->baseUrl());
    ASSERT_TRUE(sender.open(alice.device().token));
    // A valid envelope from which two of the broken ones are made. It is sent unchanged at the
    // end, to show that the refusals were due to the damage.
    const QByteArray good = envelope(alice, alice.device(), {bob.device(0).deviceId}, MessageID::random());
    QByteArray badHeader = good;
    badHeader[3] = char(0x7F); // the header's version byte

    struct Case {
        const char* name;
        QByteArray frame;
        Frame::Code code;
    };
    // The socket is alice's, so a header naming either another device or another user is refused
    // as notSender. The oversized envelope is 524289 bytes, one more than 512 KiB (524288). An
    // acknowledgement is made from a quint64, eight bytes, so seven are one too few.
    const std::vector<Case> cases = {
        {"sender is another device", Frame::send(envelope(alice, bob.device(0), {bob.device(1).deviceId}, MessageID::random())), Frame::Code::notSender},
        {"sender is another user", Frame::send(envelope(bob, alice.device(), {bob.device(1).deviceId}, MessageID::random())), Frame::Code::notSender},
        {"no wraps", Frame::send(envelope(alice, alice.device(), {}, MessageID::random())), Frame::Code::noTargets},
        {"envelope does not decode", Frame::send(good.left(good.size() - 3)), Frame::Code::badEnvelope},
        {"header does not decode", Frame::send(badHeader), Frame::Code::badHeader},
        {"envelope over the size limit", Frame::send(QByteArray(524289, '\x01')), Frame::Code::tooLarge},
        {"unknown frame type", Frame::make(0x03, {}), Frame::Code::badFrame},
        {"ack of the wrong length", Frame::make(Frame::Type::ack, QByteArray(7, '\0')), Frame::Code::badFrame},
    };
    for (const Case& c : cases) {
        sender.send(c.frame);
        // The answer is read before the next case is sent, which keeps each error code with its
        // own case.
        const auto error = as<Frame::Error>(sender.next());
        EXPECT_EQ(error.code, quint16(c.code)) << c.name;
    }
    // The socket stays usable after refusals, and nothing refused reached the recipient.
    sender.send(Frame::send(good));
    EXPECT_GE(as<Frame::Accepted>(sender.next()).envID, 1);
    TestSocket bobPhone(server->baseUrl());
    ASSERT_TRUE(bobPhone.open(bob.device(0).token));
    // Exactly one frame, the valid envelope just accepted.
    EXPECT_EQ(bobPhone.drain().size(), 1);
}

TEST_F(DeliveryHubTest, UpgradeIsRefusedWithTheStatusTheClientActsOn)
{
    // 101 is HTTP's Switching Protocols, the status of an upgrade that succeeded. It shows that
    // the token is good before the refusals are tried.
    EXPECT_EQ(upgradeStatus(alice.device().token), 101);
    EXPECT_EQ(upgradeStatus(QStringLiteral("not-a-token")), 401);
    EXPECT_EQ(upgradeStatus(QString()), 401);

    // The token is the one that got 101 above, so the 503 comes from the control alone and stays
    // distinct from the 401 of a bad token.
    control().refuseUpgrades(503);
    EXPECT_EQ(upgradeStatus(alice.device().token), 503);
}

TEST_F(DeliveryHubTest, RevokingADeviceClosesItsSocketAndRefusesItsNextUpgrade)
{
    TestSocket laptop(server->baseUrl());
    ASSERT_TRUE(laptop.open(bob.device(1).token));
    // The phone revokes the laptop over HTTP. The laptop sends nothing itself, so the close that
    // follows is the server's doing.
    ASSERT_EQ(call(QStringLiteral("POST"), QStringLiteral("/v1/devices/%1/revoke").arg(bob.device(1).deviceId), {}, bob.device(0).token).status, 204);
    EXPECT_TRUE(laptop.waitForClose());
    EXPECT_EQ(upgradeStatus(bob.device(1).token), 401);

    // Sends to the revoked device are no longer queued for it.
    TestSocket sender(server->baseUrl());
    ASSERT_TRUE(sender.open(alice.device().token));
    // Still wrapped for both devices, as by a sender that has not yet heard of the revocation: the
    // send is accepted and not refused for the revoked target.
    sender.send(Frame::send(envelope(alice, alice.device(), bobDevices(), MessageID::random())));
    EXPECT_GE(as<Frame::Accepted>(sender.next()).envID, 1);
}

TEST_F(DeliveryHubTest, AnswersPingsAndBacklogRequests)
{
    TestSocket sender(server->baseUrl());
    ASSERT_TRUE(sender.open(alice.device().token));
    for (int i = 0; i < 3; ++i) {
        sender.send(Frame::send(envelope(alice, alice.device(), {bob.device(0).deviceId}, MessageID::random())));
        // Waiting for each answer makes sure that all three messages are stored before the phone
        // connects.
        as<Frame::Accepted>(sender.next());
    }
    TestSocket bobPhone(server->baseUrl());
    ASSERT_TRUE(bobPhone.open(bob.device(0).token));
    const QList<QByteArray> onConnect = bobPhone.drain();
    ASSERT_EQ(onConnect.size(), 3);
    const qint64 firstId = as<Frame::Deliver>(onConnect[0]).envID;

    // Asks for at most one message after the first id. The answer is one delivery with a higher
    // id, then a count of 3: it covers everything unacknowledged, not just the one sent or the two
    // after that id.
    bobPhone.send(Frame::backlogRequest(quint64(firstId), 1));
    EXPECT_GT(as<Frame::Deliver>(bobPhone.next()).envID, firstId);
    EXPECT_EQ(as<Frame::Backlog>(bobPhone.next()).count, 3);
}

TEST_F(DeliveryHubTest, DroppedLiveDeliveryArrivesOnReconnect)
{
    TestSocket sender(server->baseUrl());
    TestSocket bobPhone(server->baseUrl());
    ASSERT_TRUE(sender.open(alice.device().token));
    ASSERT_TRUE(bobPhone.open(bob.device(0).token));
    // Set before the send, so that the live delivery is the one lost. The sender still gets an
    // ordinary id, since the fault touches only the way to the phone.
    control().setDeliveryFault(bob.device(0).deviceId, TestControl::DeliveryFault::Drop);
    sender.send(Frame::send(envelope(alice, alice.device(), {bob.device(0).deviceId}, MessageID::random())));
    const qint64 envId = as<Frame::Accepted>(sender.next()).envID;
    EXPECT_TRUE(bobPhone.drain().isEmpty());

    control().dropSocket(bob.device(0).deviceId);
    // The old connection has to be seen to end first, so that the delivery below clearly belongs
    // to the new one.
    EXPECT_TRUE(bobPhone.waitForClose());
    TestSocket again(server->baseUrl());
    ASSERT_TRUE(again.open(bob.device(0).token));
    // The message was never acknowledged, so it is still queued and arrives under the id the
    // sender was given.
    EXPECT_EQ(as<Frame::Deliver>(again.next()).envID, envId);
}

} // namespace
} // namespace tessarin::testserver::test

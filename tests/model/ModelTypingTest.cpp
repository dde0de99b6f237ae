/*
 * Tests typing notices in both directions on a signed-in, connected model. A peer's message opens
 * a limited window in which composer changes send notices to that peer, while received notices
 * mark a peer as typing until they expire, are ended or a message arrives. Most steps call the
 * model directly and then read the fake's record of sent notices or the model's typing state. Time
 * moves only through the test clock, and queued sends need the event loop, so settle() comes
 * before checks on what was sent.
 */
#include "tests/model/ModelFixture.h"

#include "TessarinStorage/ChatStore/ChatStore.h"

namespace tessarin::test {
namespace {

using namespace std::chrono_literals;
namespace E = SessionEvents;

class TypingTest : public ModelFixture {
protected:
    // The order matters: the self conversation needs the identity that registration creates. Saved
    // conversations and stream events reach the model later, hence the two waits.
    void SetUp() override
    {
        makeModel();
        runTask(model->start());
        registerReady();
        peer = UserID::random();
        direct = ConversationRecord::make(ConversationID::random(), ConversationKind::direct, peer);
        group = ConversationRecord::make(ConversationID::random(), ConversationKind::group, std::nullopt);
        // A direct conversation whose peer is the user's own account, so a check of the kind alone
        // would not exclude it.
        self = ConversationRecord::make(ConversationID::random(), ConversationKind::direct, model->identity()->userID);
        for (const ConversationRecord& c : {direct, group, self})
            model->store().saveConversation(c);
        ASSERT_TRUE(waitUntil([&] { return model->conversations().size() == 3; }));
        fake->events()->yield(E::ConnectionState{ChatConnectionState::connected()});
        ASSERT_TRUE(waitUntil([&] { return model->connection() == ChatConnectionState::connected(); }));
    }

    // A positive offset puts the send time ahead of the model's clock, a negative one behind it. A
    // group has no peer, so its message gets a random sender. The record is only built, not
    // stored.
    MessageRecord fromPeer(const ConversationRecord& conversation, qint64 sentOffsetMillis) const
    {
        MessageRecord message;
        message.msgID = MessageID::random();
        message.convID = conversation.convID;
        message.senderUserID = conversation.peerUserID.value_or(UserID::random());
        message.senderDeviceID = DeviceID::random();
        message.sentAt = clock->nowMillis() + sentOffsetMillis;
        return message;
    }
    void view(const ConversationRecord& conversation) { model->setVisibleConversation(conversation.convID); }
    // Lets queued sends and woken sleeps run.
    void settle()
    {
        // A fixed number of turns, because many tests check that nothing happens and so have no
        // condition to wait for. One turn may queue work for the next.
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
    }
    void advance(std::chrono::milliseconds by)
    {
        // The clock jumps the whole span at once and the loop runs afterwards, so woken work sees
        // the end time, not the moment its sleep was due.
        clock->advance(by);
        settle();
    }
    // The notices sent so far, as (seconds since start, on/off).
    QList<std::pair<double, bool>> notices(qint64 start) const
    {
        QList<std::pair<double, bool>> sent;
        for (const auto& notice : fake->typingSent)
            sent.append({double(notice.at - start) / 1000.0, notice.active});
        return sent;
    }

    UserID peer;
    ConversationRecord direct, group, self;
};

TEST_F(TypingTest, APeerMessageOpensTheWindowOnlyWithinFiveSecondsOfItsSendTime)
{
    const struct {
        const char* label;
        qint64 offsetMillis;
        bool sends;
    } cases[] = {{"4 s ahead", 4000, true}, {"6 s ahead", 6000, false}, {"11 s ago", -11000, false}};
    view(direct);
    for (const auto& c : cases) {
        // Clears the window the previous case may have opened; otherwise a later case could send
        // on the strength of an earlier message.
        model->resetTyping();
        fake->typingSent.clear();
        model->noteIncomingMessage(fromPeer(direct, c.offsetMillis));
        model->composerTextChanged(true, direct.convID);
        settle();
        EXPECT_EQ(!fake->typingSent.empty(), c.sends) << c.label;
        EXPECT_EQ(model->typing().outgoingTyping.has_value(), c.sends) << c.label;
    }
}

TEST_F(TypingTest, KeystrokesSendOnEveryTwoSecondsThenOneOff)
{
    view(direct);
    const qint64 start = clock->nowMillis();
    model->noteIncomingMessage(fromPeer(direct, 0));
    for (int i = 0; i < 10; ++i) { // 0 … 4.5 s
        model->composerTextChanged(true, direct.convID);
        advance(500ms);
    }
    advance(3500ms); // 4 s after the last keystroke
    // Keystrokes come every 0.5 s from 0 to 4.5 s, but an on goes out only when two seconds have
    // passed since the last: at 0, 2 and 4 s. The loop leaves the clock at 5 s, the step above
    // brings it to 8.5 s, and that is four idle seconds after the last keystroke.
    EXPECT_EQ(notices(start), (QList<std::pair<double, bool>>{{0.0, true}, {2.0, true}, {4.0, true}, {8.5, false}}));
    EXPECT_FALSE(model->typing().outgoingTyping);

    // Past the window's end a new burst sends nothing.
    advance(2s);
    fake->typingSent.clear();
    model->composerTextChanged(true, direct.convID);
    settle();
    EXPECT_TRUE(fake->typingSent.empty());
}

TEST_F(TypingTest, EmptyTextAndMovingElsewhereEndTyping)
{
    const ConversationRecord other = ConversationRecord::make(ConversationID::random(), ConversationKind::direct,
                                                              UserID::random());
    model->store().saveConversation(other);
    ASSERT_TRUE(waitUntil([&] { return model->conversations().size() == 4; }));
    view(direct);
    model->noteIncomingMessage(fromPeer(direct, 0));
    model->composerTextChanged(true, direct.convID);
    model->composerTextChanged(false, direct.convID);
    settle();
    ASSERT_EQ(fake->typingSent.size(), 2u);
    EXPECT_FALSE(fake->typingSent[1].active);
    EXPECT_EQ(clock->pendingSleeps(), 0u) << "idle timer cancelled";

    // Typing in B while A is reported: A's off goes before B's on.
    fake->typingSent.clear();
    // The clock has not moved since the first on, yet this one is sent at once: the off also ended
    // the two-second spacing. It is entry 0 below.
    model->composerTextChanged(true, direct.convID);
    model->noteIncomingMessage(fromPeer(other, 0));
    view(other);
    model->noteComposerEntered(other.convID);
    model->composerTextChanged(true, other.convID);
    settle();
    ASSERT_EQ(fake->typingSent.size(), 3u);
    EXPECT_EQ(fake->typingSent[1].peer, peer);
    EXPECT_FALSE(fake->typingSent[1].active);
    EXPECT_EQ(fake->typingSent[2].peer, *other.peerUserID);
    EXPECT_TRUE(fake->typingSent[2].active);

    // Another conversation's end leaves the outgoing state alone.
    model->updateOutgoingTyping(direct.convID);
    EXPECT_EQ(model->typing().outgoingTyping->conversationID, other.convID);
}

TEST_F(TypingTest, GroupsSelfAndAnInactiveApplicationNeverSend)
{
    // Each conversation is visible and has a fresh message and text, so only its kind or its peer
    // can hold the notice back.
    for (const ConversationRecord& c : {group, self}) {
        view(c);
        model->noteIncomingMessage(fromPeer(c, 0));
        model->composerTextChanged(true, c.convID);
    }
    model->setApplicationActive(false);
    view(direct);
    model->noteIncomingMessage(fromPeer(direct, 0));
    model->composerTextChanged(true, direct.convID);
    settle();
    EXPECT_TRUE(fake->typingSent.empty());

    // Entering the composer once active again opens it.
    model->setApplicationActive(true);
    model->noteComposerEntered(direct.convID);
    model->composerTextChanged(true, direct.convID);
    settle();
    // Exactly one: the typing done while inactive was dropped, not saved up for later.
    EXPECT_EQ(fake->typingSent.size(), 1u);
}

TEST_F(TypingTest, AStaleTypingOnIsDroppedButTheOffIsNot)
{
    view(direct);
    model->noteIncomingMessage(fromPeer(direct, 0));
    // On, off, on again in one turn of the loop: the second on waits behind the off.
    model->composerTextChanged(true, direct.convID);
    model->composerTextChanged(false, direct.convID);
    model->composerTextChanged(true, direct.convID);
    // The first on has already left at the old time. The off and the second on are still queued
    // and become 3001 ms old, which is too old for an on. An off goes out at any age, as without
    // it the peer would show typing until the notice expired.
    clock->advance(3001ms);
    settle();
    ASSERT_EQ(fake->typingSent.size(), 2u);
    EXPECT_TRUE(fake->typingSent[0].active);
    EXPECT_FALSE(fake->typingSent[1].active);
    EXPECT_EQ(fake->typingSent[1].at - fake->typingSent[0].at, 3001);
}

TEST_F(TypingTest, ReceivedNoticesExpireAfterSixSecondsAndEndWithAMessage)
{
    const DeviceID phone = DeviceID::random();
    const DeviceID laptop = DeviceID::random();
    model->handleTypingEvent(peer, phone, direct.convID, true);
    EXPECT_TRUE(model->isPeerTyping(direct.convID));
    advance(5s);
    // A repeated notice restarts the six seconds: the first would have ended at 6 s, this one
    // lasts until 11 s.
    model->handleTypingEvent(peer, phone, direct.convID, true);
    advance(5900ms); // 10.9 s
    EXPECT_TRUE(model->isPeerTyping(direct.convID));
    advance(100ms); // 11 s
    EXPECT_FALSE(model->isPeerTyping(direct.convID));

    // Two devices: on until both end; a message from one ends it at once.
    model->handleTypingEvent(peer, phone, direct.convID, true);
    model->handleTypingEvent(peer, laptop, direct.convID, true);
    model->handleTypingEvent(peer, laptop, direct.convID, false);
    EXPECT_TRUE(model->isPeerTyping(direct.convID));
    MessageRecord message = fromPeer(direct, 0);
    // The message must come from the device still typing, as notices are tracked per device;
    // fromPeer() picks a random one.
    message.senderDeviceID = phone;
    fake->events()->yield(E::MessageReceived{message});
    ASSERT_TRUE(waitUntil([&] { return !model->isPeerTyping(direct.convID); }));

    // Groups, unlisted conversations and senders who are not the peer are ignored.
    model->handleTypingEvent(peer, phone, group.convID, true);
    model->handleTypingEvent(UserID::random(), phone, direct.convID, true);
    model->handleTypingEvent(peer, phone, ConversationID::random(), true);
    // Looks at the map itself, so entries of ended notices must be gone too, not merely inactive.
    EXPECT_TRUE(model->typing().remoteTyping.isEmpty());
}

TEST_F(TypingTest, LosingTheConnectionResetsWithoutATypingOff)
{
    view(direct);
    model->noteIncomingMessage(fromPeer(direct, 0));
    model->composerTextChanged(true, direct.convID);
    model->handleTypingEvent(peer, DeviceID::random(), direct.convID, true);
    settle();
    fake->events()->yield(E::ConnectionState{ChatConnectionState::idle()});
    ASSERT_TRUE(waitUntil([&] { return !model->typing().outgoingTyping; }));
    // Gives a wrongly queued off time to reach the fake before the count is read.
    settle();
    EXPECT_EQ(fake->typingSent.size(), 1u);
    EXPECT_FALSE(model->isPeerTyping(direct.convID));
    EXPECT_TRUE(model->typing().typingActivation.isEmpty());
    // Both timers must be gone: the idle timer of the outgoing notice and the expiry of the
    // received one.
    EXPECT_EQ(clock->pendingSleeps(), 0u);
}

TEST_F(TypingTest, OwnMessagesOpenNoWindowAndPeerMessagesPruneExpiredOnes)
{
    MessageRecord own = fromPeer(direct, 0);
    // The sender is still the peer here, so the outgoing flag alone must keep the window shut.
    own.outgoing = true;
    model->noteIncomingMessage(own);
    EXPECT_TRUE(model->typing().typingActivation.isEmpty());

    const ConversationRecord other = ConversationRecord::make(ConversationID::random(), ConversationKind::direct,
                                                              UserID::random());
    view(direct);
    model->noteIncomingMessage(fromPeer(direct, 0));
    model->noteIncomingMessage(fromPeer(other, 0));
    clock->advance(11s);
    // Expired windows are removed when another message comes in, so this one triggers the
    // clean-up. Its own group gets an entry too: groups are held back at sending, not here.
    model->noteIncomingMessage(fromPeer(group, 0));
    // The visible conversation's window stays whatever its age.
    EXPECT_TRUE(model->typing().typingActivation.contains(direct.convID));
    EXPECT_FALSE(model->typing().typingActivation.contains(other.convID));
    EXPECT_TRUE(model->typing().typingActivation.contains(group.convID));
}

} // namespace
} // namespace tessarin::test

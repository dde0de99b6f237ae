/*
 * Drives one-to-one calls through the app model against a fake call session, fake media engines
 * and a fake clock. A test starts a call with startCall or feeds a peer's signal to handle, then
 * reads the coordinator's current call together with the signals and engines the fakes recorded.
 * SetUp starts the model and registers an account, so each test begins signed in with no call.
 * Waits are stepped by advancing calls.clock, which lets the tests check a limit to the
 * millisecond. Table tests rebuild the fixture for each row, because the model holds one current
 * call at a time.
 */
#include "tests/model/CallingModelFixture.h"

#include "Tessarin/Model/EndedCallDismissal.h"
#include "TessarinStorage/ChatStore/ChatStore.h"

#include <QRegularExpression>
#include <QSignalSpy>

namespace tessarin::test {
namespace {

namespace E = SessionEvents;

class CallsTest : public CallingModelFixture {
protected:
    void SetUp() override
    {
        makeModel();
        runTask(model->start());
        registerReady();
    }
    qsizetype invites() const { return calls.session->sent.filter(QStringLiteral("invite")).size(); }
    // Dereferences the current call unchecked, so use it only while there is one. An ended call
    // that has not been cleared yet still counts.
    CallPhase phase() const { return model->calls().current()->phase; }

    // A second user who is never pinned as a contact here, so the display name falls back to the
    // short hex form.
    const UserID otherPeer = UserID::fromHex(QStringLiteral("fedcba9876543210fedcba9876543210"));
};

TEST_F(CallsTest, WithoutACurrentCallOneRequestMakesOneOutgoingCallToThePeer)
{
    // Attached before the call starts, or the first change would be missed.
    QSignalSpy changes(&model->calls(), &CallCoordinator::currentChanged);
    EXPECT_FALSE(model->isCallInProgress());
    runTask(model->startCall(calls.peer));

    ASSERT_TRUE(model->isCallInProgress());
    const CallCoordinator::ActiveCall call = *model->calls().current();
    EXPECT_EQ(call.peer, calls.peer);
    EXPECT_EQ(call.direction, CallDirection::outgoing);
    EXPECT_EQ(call.phase, CallPhase::outgoing());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(call.callId).hasMatch()) << call.callId.toStdString();
    EXPECT_FALSE(call.callUUID.isNull());
    EXPECT_EQ(calls.engines.size(), 1);
    // The fake logs a signal as its kind and the first eight digits of the call ID. Comparing the
    // whole filtered list also proves that only one invitation went out.
    EXPECT_EQ(calls.session->sent.filter(QStringLiteral("invite")), QStringList{QStringLiteral("invite ") + call.callId.left(8)});
    EXPECT_GE(changes.count(), 1);
}

// A call the coordinator holds, in any phase, blocks a second one, to the same peer or another.
TEST_F(CallsTest, ASecondRequestChangesNothingWhileACallIsCurrent)
{
    // reach brings a freshly built model into the phase under test. Of phase only the kind is
    // compared.
    struct Row {
        const char* name;
        std::function<void()> reach;
        CallPhase phase;
    };
    const auto incoming = [this] { runTask(model->handle(E::CallSignalReceived{calls.invite(calls.callA)})); };
    // Accepting needs a call that is already ringing, so this step builds on the incoming one.
    const auto accepted = [this, incoming] {
        incoming();
        runTask(model->calls().accept());
    };
    const std::vector<Row> rows = {
        {"own outgoing call", [this] { runTask(model->startCall(calls.peer)); }, CallPhase::outgoing()},
        {"incoming call still ringing", incoming, CallPhase::incoming()},
        {"answered call connecting", accepted, CallPhase::connecting()},
        {"active call",
         [this, accepted] {
             accepted();
             // An accepted call stays at connecting until its media engine reports a connection;
             // this report is what makes it active.
             calls.engine().onStateChange(CallMediaState::connected);
             settle();
         },
         CallPhase::active()},
        {"ended call not yet cleared",
         [this] {
             runTask(model->startCall(calls.peer));
             runTask(model->calls().hangUp());
         },
         CallPhase::ended(CallEndReason::cancelled)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The framework has already run SetUp once, so each row tears that down first. The sent
        // and engine logs are emptied as well, so that nothing from the previous row is counted.
        TearDown();
        calls.session->sent.clear();
        calls.engines.clear();
        SetUp();
        row.reach();
        settle();
        ASSERT_TRUE(model->isCallInProgress());
        EXPECT_EQ(phase().kind, row.phase.kind);
        // Taken after settle, so that late effects of reaching the phase are not mistaken for
        // effects of the second request.
        const CallCoordinator::ActiveCall before = *model->calls().current();
        const QStringList sent = calls.session->sent;
        const qsizetype engines = calls.engines.size();

        for (const UserID& peer : {calls.peer, otherPeer}) {
            runTask(model->startCall(peer));
            settle();
            // Compares the whole call rather than its phase: a replacement in the same phase would
            // have another call ID and be caught.
            EXPECT_EQ(*model->calls().current(), before);
            EXPECT_EQ(calls.session->sent, sent);
            EXPECT_EQ(calls.engines.size(), engines);
        }
    }
}

// Nothing here can answer a call yet: an incoming one rings until its invitation runs out and
// ends as missed, declining nothing (another device of the user may still answer it).
TEST_F(CallsTest, AnUnansweredIncomingCallEndsAsMissedThenLeavesNoCallBehind)
{
    runTask(model->handle(E::CallSignalReceived{calls.invite(calls.callA)}));
    ASSERT_EQ(phase(), CallPhase::incoming());
    EXPECT_TRUE(model->calls().isRinging());

    // The invitation lasts 60,000 ms: at 59,999 the call still rings, and one more millisecond
    // ends it.
    calls.clock->advance(59'999);
    EXPECT_EQ(phase(), CallPhase::incoming());
    calls.clock->advance(1);
    EXPECT_EQ(phase(), CallPhase::ended(CallEndReason::noAnswer));
    EXPECT_FALSE(model->calls().isRinging());
    EXPECT_TRUE(calls.sounds->events.contains("stop Submarine"));
    // An exact list, so a decline or hang-up sent at the timeout would fail here.
    EXPECT_EQ(calls.session->sent, QStringList{QStringLiteral("ringing aaaaaaaa")});

    // The ended call still occupies the only place until this wait is over; after it a new
    // outgoing call is accepted.
    calls.clock->advance(EndedCallDismissal::waitMs(CallEndReason::noAnswer));
    EXPECT_FALSE(model->isCallInProgress());
    runTask(model->startCall(calls.peer));
    EXPECT_EQ(invites(), 1);
}

// An ended call stays shown briefly, longer after a busy peer, then goes; a new call that took
// its place meanwhile stays.
TEST_F(CallsTest, AnEndedCallIsClearedAfterItsShortWait)
{
    // end leaves a call on display, waitMs is the time until the ended one is cleared, and
    // newCallStays marks the row where a newer call has replaced it.
    struct Row {
        const char* name;
        std::function<void()> end;
        qint64 waitMs;
        bool newCallStays = false;
    };
    // Returns a step for the table instead of running it. The call ID is read only after
    // startCall, since the hang-up must name the call just made.
    const auto peerHangsUp = [this](const char* reason) {
        return [this, reason] {
            runTask(model->startCall(calls.peer));
            CallSignal hangup = calls.signal(CallSignal::Kind::hangup, model->calls().current()->callId);
            hangup.reason = QString::fromLatin1(reason);
            runTask(model->handle(E::CallSignalReceived{hangup}));
        };
    };
    const std::vector<Row> rows = {
        {"own outgoing call cancelled",
         [this] {
             runTask(model->startCall(calls.peer));
             runTask(model->calls().hangUp());
         },
         1500},
        {"peer declined", peerHangsUp("decline"), 1500},
        {"peer busy", peerHangsUp("busy"), 3000},
        {"incoming call after the ended one",
         [this, peerHangsUp] {
             // The invitation arrives while the declined call is still shown and takes its place.
             // The 1500 ms belong to the old call, and their end must not clear the ringing one.
             peerHangsUp("decline")();
             runTask(model->handle(E::CallSignalReceived{calls.invite(calls.callA)}));
         },
         1500, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TearDown();
        SetUp();
        row.end();
        settle();
        ASSERT_TRUE(model->isCallInProgress());
        const CallCoordinator::ActiveCall before = *model->calls().current();
        // With a wait of 1500 the same call is still there at 1499 and gone at 1500; for a busy
        // peer the two points are 2999 and 3000.
        calls.clock->advance(row.waitMs - 1);
        EXPECT_EQ(*model->calls().current(), before);
        calls.clock->advance(1);
        if (row.newCallStays)
            EXPECT_EQ(*model->calls().current(), before);
        else
            EXPECT_FALSE(model->isCallInProgress());
    }
}

TEST_F(CallsTest, TheCoordinatorNamesPeersAsTheContactsDo)
{
    // This contact has both a username and a note, the next one only a username, and otherPeer is
    // no contact at all. The expected names follow that order: note, then username, then short
    // hex.
    const UserID noted = UserID::random();
    model->store().pinContactIdentity(noted, QStringLiteral("wang"), QByteArray(32, 's'), QByteArray(32, 'd'), 1,
                                      std::nullopt, QDateTime::currentDateTimeUtc());
    model->store().setContactNote(noted, QStringLiteral("老王"));
    const UserID plain = UserID::random();
    model->store().pinContactIdentity(plain, QStringLiteral("li"), QByteArray(32, 's'), QByteArray(32, 'd'), 1,
                                      std::nullopt, QDateTime::currentDateTimeUtc());
    // The contacts were written straight to the store, so the model has to reload them before the
    // coordinator can name them.
    runTask(model->reloadContacts());

    EXPECT_EQ(model->calls().displayName(noted), QStringLiteral("老王"));
    EXPECT_EQ(model->calls().displayName(plain), QStringLiteral("li"));
    EXPECT_EQ(model->calls().displayName(otherPeer), otherPeer.shortHex());
    // A copy that outlives the model. Once the model is gone it must still be callable, and it
    // then answers with the short hex form even for a contact that has a note.
    const std::function<QString(const UserID&)> name = model->calls().displayName;
    TearDown(); // the model goes
    EXPECT_EQ(name(noted), noted.shortHex());
}

} // namespace
} // namespace tessarin::test

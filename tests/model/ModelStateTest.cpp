/*
 * Checks state the model derives after sign-in: the network flag and call signaling from
 * connection events, the life of banners, and the message window of the selected conversation.
 * Events go straight into handle() and are run to their end, bypassing the engine's event stream.
 * Banner time moves only when a test advances the clock, and the woken expiry still needs a turn
 * of the event loop before its effect shows.
 */
#include "tests/model/ModelFixture.h"

#include <QSignalSpy>

namespace tessarin::test {
namespace {

using namespace std::chrono_literals;
namespace E = SessionEvents;

class StateTest : public ModelFixture {
protected:
    void SetUp() override
    {
        makeModel();
        runTask(model->start());
        registerReady();
    }
    void event(SessionEvent e) { runTask(model->handle(std::move(e))); }
    void state(ChatConnectionState s) { event(E::ConnectionState{s}); }
};

TEST_F(StateTest, ConnectionStatesDriveNetworkFlagAndCallSignaling)
{
    QSignalSpy changes(model.get(), &AppModel::connectionChanged);
    // Starts offline, so only a dispatched signaling(online: true) can set it.
    model->calls().machine.signalingOnline = false;
    state(ChatConnectionState::waitingToReconnect(1));
    state(ChatConnectionState::waitingToReconnect(2));
    // The attempt number is part of the state, so attempts 1 and 2 count as two changes.
    EXPECT_EQ(changes.count(), 2);
    EXPECT_TRUE(model->networkUnavailable());

    // Connecting is no proof of a network: the flag and signaling wait for the connected state.
    state(ChatConnectionState::connecting());
    EXPECT_TRUE(model->networkUnavailable());
    EXPECT_FALSE(model->calls().machine.signalingOnline);
    state(ChatConnectionState::connected());
    EXPECT_FALSE(model->networkUnavailable());
    ASSERT_TRUE(waitUntil([&] { return model->calls().machine.signalingOnline; }));
    state(ChatConnectionState::connected());
    state(ChatConnectionState::stopped());
    // A deliberate stop takes signaling down without reporting a network failure.
    EXPECT_FALSE(model->networkUnavailable());
    ASSERT_TRUE(waitUntil([&] { return !model->calls().machine.signalingOnline; }));
}

TEST_F(StateTest, WarningExpiresAfterSixSecondsAndDangerStays)
{
    model->setBanner(AppBanner::warning(QStringLiteral("a")));
    clock->advance(5999ms);
    // Gives an expiry that fired too early the chance to show. Without this turn the check would
    // pass regardless.
    QCoreApplication::processEvents();
    EXPECT_TRUE(model->banner());
    clock->advance(1ms);
    ASSERT_TRUE(waitUntil([&] { return !model->banner(); }));

    // A success goes the same way.
    model->setBanner(AppBanner::success(QStringLiteral("s")));
    clock->advance(6s);
    ASSERT_TRUE(waitUntil([&] { return !model->banner(); }));

    // A warning replaced by a danger banner: the danger banner stays.
    model->setBanner(AppBanner::warning(QStringLiteral("b")));
    clock->advance(3s);
    // The warning's sleep would have ended at 6 s, three seconds from here. It must not take the
    // danger banner with it.
    model->setBanner(AppBanner::danger(QStringLiteral("c")));
    clock->advance(60s);
    // Once no sleep is pending, no expiry is left that could still clear the banner.
    waitUntil([&] { return clock->pendingSleeps() == 0; });
    ASSERT_TRUE(model->banner());
    EXPECT_EQ(model->banner()->text, QStringLiteral("c"));
}

TEST_F(StateTest, ReassigningAWarningRestartsItsTimeAndClearingCancelsIt)
{
    const AppBanner warning = AppBanner::warning(QStringLiteral("w"));
    model->setBanner(warning);
    clock->advance(4s);
    // An equal value must still restart the time. Set at 0 s and again at 4 s, the warning is
    // present at 8 s and goes at 10 s.
    model->setBanner(warning);
    clock->advance(4s);
    QCoreApplication::processEvents();
    EXPECT_EQ(model->banner(), warning);
    clock->advance(2s);
    ASSERT_TRUE(waitUntil([&] { return !model->banner(); }));

    model->setBanner(AppBanner::warning(QStringLiteral("x")));
    model->setBanner(std::nullopt);
    EXPECT_TRUE(waitUntil([&] { return clock->pendingSleeps() == 0; }));
    const AppBanner later = AppBanner::warning(QStringLiteral("y"));
    // The cleared warning would have expired at 6 s. The later one is set at 5 s and checked at 10
    // s, so a leftover timer would have removed it, while its own runs to 11 s.
    clock->advance(5s);
    model->setBanner(later);
    clock->advance(5s);
    QCoreApplication::processEvents();
    EXPECT_EQ(model->banner(), later);
}

TEST_F(StateTest, ReconnectingClearsWarningsButKeepsDangerBanners)
{
    model->setBanner(AppBanner::warning(QStringLiteral("w")));
    state(ChatConnectionState::connected());
    EXPECT_FALSE(model->banner());

    const UserID peer = UserID::random();
    // A changed identity key raises a danger banner, which a reconnection must not wipe away
    // unseen.
    event(E::IdentityChanged{peer, QByteArray(32, 'k')});
    state(ChatConnectionState::waitingToReconnect(1));
    state(ChatConnectionState::connected());
    ASSERT_TRUE(model->banner());
    EXPECT_EQ(model->banner()->kind, AppBanner::Kind::danger);
}

TEST_F(StateTest, SelectingTheSameConversationAgainKeepsTheWindow)
{
    const ConversationID id = ConversationID::random();
    model->setSelectedConversation(id);
    const QUuid generation = model->messageWindowGeneration();
    // Set after the first selection, so a repeat that rebuilt the window would be seen to drop it.
    model->setHighlightedMessage(MessageID::random());
    QSignalSpy selections(model.get(), &AppModel::selectedConversationChanged);
    model->setSelectedConversation(id);
    EXPECT_EQ(selections.count(), 0);
    EXPECT_EQ(model->messageWindowGeneration(), generation);
    EXPECT_TRUE(model->highlightedMessage());
}

} // namespace
} // namespace tessarin::test

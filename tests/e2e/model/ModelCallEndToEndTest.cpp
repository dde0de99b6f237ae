// A voice call started from one application model reaches the other model's call coordinator
// through the session's signal channel and the reference server.

#include "TessarinCore/Crypto/Conversation.h"
#include "TessarinStorage/ChatStore/ChatStore.h"
#include "tests/e2e/model/CallingFriends.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tessarin::test {
namespace {

bool hasCall(ModelInstallation& user, CallPhase phase)
{
    const auto& current = user.model->calls().current();
    return current && current->phase == phase;
}

// Every phase a user's coordinator publishes, so a short-lived one is not missed.
std::shared_ptr<QList<CallPhase>> recordPhases(ModelInstallation& user)
{
    auto phases = std::make_shared<QList<CallPhase>>();
    CallCoordinator& calls = user.model->calls();
    QObject::connect(&calls, &CallCoordinator::currentChanged, &calls, [phases, &calls] {
        if (calls.current())
            phases->append(calls.current()->phase);
    });
    return phases;
}

int callLogs(ModelInstallation& user, const ConversationID& chat)
{
    int count = 0;
    for (const MessageRecord& message : user.model->store().fetchMessagesBefore(chat, std::nullopt, 50))
        count += message.kind == QLatin1String("callLog") ? 1 : 0;
    return count;
}

TEST(ModelCallEndToEndTest, AStartedCallRingsThePeerIsAnsweredAndHungUpWithOneLogEachSide)
{
    CallingFriends friends;
    ASSERT_TRUE(friends.setUp());
    ModelInstallation& ann = friends.ann;
    ModelInstallation& bob = friends.bob;
    const qint64& annDecoded = friends.annDecoded;
    const qint64& bobDecoded = friends.bobDecoded;
    const ConversationID chat = Conversation::directID(ann.id(), bob.id());

    runTask(ann.model->startCall(bob.id()));
    ASSERT_TRUE(ann.model->isCallInProgress());
    ASSERT_TRUE(waitUntil([&] { return hasCall(bob, CallPhase::incoming()); }, 30000));
    EXPECT_EQ(bob.model->calls().current()->peer, ann.id());
    EXPECT_EQ(bob.model->calls().current()->callId, ann.model->calls().current()->callId);
    // The callee's coordinator names the caller as its contacts do.
    EXPECT_EQ(bob.model->calls().displayName(ann.id()), QStringLiteral("ann"));

    // While one call is current, neither side starts another.
    runTask(bob.model->startCall(ann.id()));
    EXPECT_TRUE(hasCall(bob, CallPhase::incoming()));

    runTask(bob.model->calls().accept());
    ASSERT_TRUE(waitUntil([&] { return hasCall(ann, CallPhase::active()) && hasCall(bob, CallPhase::active()); }, 30000));
    ASSERT_TRUE(waitUntil([&] { return annDecoded > 25 * 1920 && bobDecoded > 25 * 1920; }, 30000));

    const auto annPhases = recordPhases(ann);
    const auto bobPhases = recordPhases(bob);
    runTask(ann.model->calls().hangUp());
    ASSERT_TRUE(waitUntil([&] { return bobPhases->contains(CallPhase::ended(CallEndReason::remoteHangup)); }, 30000));
    EXPECT_TRUE(annPhases->contains(CallPhase::ended(CallEndReason::hangup)));
    ASSERT_TRUE(waitUntil([&] { return callLogs(ann, chat) == 1 && callLogs(bob, chat) == 1; }, 30000));
    // The ended call goes after its short wait on both sides, so a next call can start.
    ASSERT_TRUE(waitUntil([&] { return !ann.model->isCallInProgress() && !bob.model->isCallInProgress(); }, 30000));
}

TEST(ModelCallEndToEndTest, SigningOutDuringACallEndsItAsAHangUpForThePeer)
{
    CallingFriends friends;
    ASSERT_TRUE(friends.setUp());
    ModelInstallation& ann = friends.ann;
    ModelInstallation& bob = friends.bob;
    runTask(ann.model->startCall(bob.id()));
    ASSERT_TRUE(waitUntil([&] { return hasCall(bob, CallPhase::incoming()); }, 30000));
    runTask(bob.model->calls().accept());
    ASSERT_TRUE(waitUntil([&] { return hasCall(ann, CallPhase::active()) && hasCall(bob, CallPhase::active()); }, 30000));

    const auto bobPhases = recordPhases(bob);
    AppModel::LogoutOptions options;
    options.preserveHistory = false;
    options.confirmDeregister = true;
    runTask(ann.model->performLogout(options));
    ASSERT_EQ(ann.model->phase(), AppPhase::onboarding());
    // Without the hang-up the peer's call would end only at its reconnect time-out, as failed.
    const auto ended = [&] {
        return std::any_of(bobPhases->begin(), bobPhases->end(), [](const CallPhase& phase) { return phase.isEnded(); });
    };
    ASSERT_TRUE(waitUntil(ended, 60000));
    EXPECT_TRUE(bobPhases->contains(CallPhase::ended(CallEndReason::remoteHangup)));
    EXPECT_FALSE(bobPhases->contains(CallPhase::ended(CallEndReason::failed)));
}

} // namespace
} // namespace tessarin::test

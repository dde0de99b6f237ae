/*
 * Checks how the model logs in, connects, backs off and recognises a revoked device. Tests queue
 * outcomes in the fake engine: a queued exception fails one login or connect, while a null entry
 * or an empty queue lets it through. Back-off sleeps go to a fake clock that records the requested
 * time and holds the sleeper until it is advanced, so no test really waits. An empty
 * connectionAttempt() marks the end of an attempt, whether it succeeded or was given up.
 */
#include "tests/model/CallingModelFixture.h"

#include "TessarinKit/API/APIError.h"

namespace tessarin::test {
namespace {

using namespace std::chrono_literals;

class ConnectionTest : public CallingModelFixture {
protected:
    void SetUp() override
    {
        // The identity has to be stored before the model starts, so that start finds an account
        // and logs in. Starting is left to the tests, which queue their failures first.
        storedIdentity = LocalIdentity::generate(QStringLiteral("ann"));
        makeModel();
    }
    static std::exception_ptr transport()
    {
        return std::make_exception_ptr(APIClient::APIError::transport(QStringLiteral("refused")));
    }
    // Both the status and the code matter: a 401 with another code is treated as an ordinary
    // failure and retried.
    static std::exception_ptr revoked()
    {
        return std::make_exception_ptr(APIClient::APIError::http(401, QStringLiteral("device_revoked"), {}));
    }
    // Waits for the attempt's next back-off and lets it pass.
    std::chrono::milliseconds nextWait(std::optional<ChatConnectionState>* stateWhileWaiting = nullptr)
    {
        // A new sleep must have been requested and be pending before the clock moves. Looking at
        // pending sleeps alone could match the previous one, which has already been stepped over.
        EXPECT_TRUE(waitUntil([&] { return clock->requested.size() > consumed && clock->pendingSleeps() == 1; }));
        consumed = clock->requested.size();
        // Read before the clock is advanced, because the attempt moves on to its next login
        // afterwards.
        if (stateWhileWaiting)
            *stateWhileWaiting = model->connection();
        const std::chrono::milliseconds wait = clock->requested.back();
        clock->advance(wait);
        return wait;
    }
    // How many requested sleeps earlier calls of nextWait have already handled.
    std::size_t consumed = 0;
};

TEST_F(ConnectionTest, LoginRetriesWaitTwoFourAndSoOnUpToThirtySeconds)
{
    // Sixteen failures reach the cap: the waits grow by two seconds to 30 at the fifteenth, and
    // the sixteenth would be 32 but stays at 30.
    for (int i = 0; i < 16; ++i)
        fake->loginOutcomes.push_back(transport());
    runTask(model->start());
    std::vector<std::chrono::milliseconds> waits;
    for (int i = 0; i < 16; ++i) {
        std::optional<ChatConnectionState> waiting;
        waits.push_back(nextWait(&waiting));
        EXPECT_EQ(waiting, ChatConnectionState::waitingToReconnect(i + 1));
        EXPECT_TRUE(model->networkUnavailable());
    }
    ASSERT_TRUE(waitUntil([&] { return !model->connectionAttempt(); }));
    std::vector<std::chrono::milliseconds> expected;
    for (int k = 1; k <= 16; ++k)
        expected.push_back(std::chrono::seconds(std::min(2 * k, 30)));
    EXPECT_EQ(waits, expected);
    // Sixteen failed logins and the one that succeeds. Connect is reached only after a successful
    // login, hence once.
    EXPECT_EQ(fake->loginCalls, 17);
    EXPECT_EQ(fake->connectCalls, 1);
}

TEST_F(ConnectionTest, AFailedConnectAfterLoginLogsInAgain)
{
    fake->connectOutcomes.push_back(transport());
    runTask(model->start());
    EXPECT_EQ(nextWait(), 2s);
    ASSERT_TRUE(waitUntil([&] { return !model->connectionAttempt(); }));
    // A failed connect restarts the sequence from the login instead of repeating the connect
    // alone, so both counts are two.
    EXPECT_EQ(fake->loginCalls, 2);
    EXPECT_EQ(fake->connectCalls, 2);
}

TEST_F(ConnectionTest, RevokedDeviceShowsTheRevokedPhaseWithoutRetryingAndEndsTheCall)
{
    // Placed before the attempt begins, so that there is a call to end when the revocation is
    // confirmed.
    runTask(model->startCall(calls.peer));
    ASSERT_TRUE(model->isCallInProgress());
    // Two answers are needed: after the first, the model logs in once more and believes the
    // revocation only if it is repeated.
    fake->loginOutcomes.push_back(revoked());
    fake->loginOutcomes.push_back(revoked());
    runTask(model->start());
    ASSERT_TRUE(waitUntil([&] { return model->phase() == AppPhase::revoked(); }));
    EXPECT_FALSE(model->connectionAttempt());
    // The confirming login follows at once, without a back-off sleep.
    EXPECT_EQ(clock->requested.size(), 0u);
    EXPECT_EQ(fake->loginCalls, 2);
    EXPECT_TRUE(waitUntil([&] { return model->calls().current() && model->calls().current()->phase.isEnded(); }));
}

// The revoked screen leads to erasing the keys; one answer the second login does not repeat
// may be forged or a server fault, so the attempt carries on as after any failure.
TEST_F(ConnectionTest, ARevokedAnswerTheSecondLoginDoesNotRepeatIsRetried)
{
    // The null entry lets the second login succeed; the others fail it for a reason that is not a
    // revocation.
    const std::exception_ptr secondAnswers[] = {
        nullptr,
        transport(),
        std::make_exception_ptr(APIClient::APIError::http(401, QStringLiteral("token_expired"), {})),
    };
    runTask(model->start());
    ASSERT_TRUE(waitUntil([&] { return !model->connectionAttempt(); }));
    for (const std::exception_ptr& second : secondAnswers) {
        const int logins = fake->loginCalls;
        const int connects = fake->connectCalls;
        // Each row uses three logins: the revoked answer, the second answer, and one after the
        // two-second wait that succeeds and leads to the single connect. This holds even where the
        // second login was let in.
        fake->loginOutcomes = {revoked(), second};
        model->connect();
        EXPECT_EQ(nextWait(), 2s);
        ASSERT_TRUE(waitUntil([&] { return !model->connectionAttempt(); }));
        EXPECT_EQ(model->phase(), AppPhase::ready());
        EXPECT_EQ(fake->loginCalls - logins, 3);
        EXPECT_EQ(fake->connectCalls - connects, 1);
    }
}

TEST_F(ConnectionTest, AnotherUnauthorizedCodeIsRetried)
{
    fake->loginOutcomes.push_back(
        std::make_exception_ptr(APIClient::APIError::http(401, QStringLiteral("token_expired"), {})));
    runTask(model->start());
    EXPECT_EQ(nextWait(), 2s);
    ASSERT_TRUE(waitUntil([&] { return !model->connectionAttempt(); }));
    EXPECT_EQ(model->phase(), AppPhase::ready());
}

TEST_F(ConnectionTest, ANewAttemptSupersedesTheSleepingOne)
{
    fake->loginOutcomes.push_back(transport());
    runTask(model->start());
    ASSERT_TRUE(waitUntil([&] { return clock->pendingSleeps() == 1; }));
    // The clock is never advanced here, so the old sleep can only disappear because the new
    // attempt cancels it.
    model->connect();
    ASSERT_TRUE(waitUntil([&] { return !model->connectionAttempt(); }));
    EXPECT_TRUE(waitUntil([&] { return clock->pendingSleeps() == 0; }));
    EXPECT_EQ(fake->loginCalls, 2);
    // The end of an attempt means that connect returned; the state still reads connecting at this
    // point.
    EXPECT_EQ(model->connection(), ChatConnectionState::connecting());
}

TEST_F(ConnectionTest, RevokedEventWhileReadyEndsTheAttemptAndHangsUp)
{
    fake->loginOutcomes.push_back(transport());
    runTask(model->start());
    ASSERT_TRUE(waitUntil([&] { return clock->pendingSleeps() == 1; }));
    // One answer is enough here, because the revoked event takes the place of the first. The two
    // logins counted below are the failed one at start and this confirmation.
    fake->loginOutcomes.push_back(revoked());
    runTask(model->handle(SessionEvents::SessionRevoked{}));
    EXPECT_EQ(model->phase(), AppPhase::revoked());
    EXPECT_FALSE(model->connectionAttempt());
    EXPECT_TRUE(waitUntil([&] { return clock->pendingSleeps() == 0; }));
    EXPECT_EQ(fake->loginCalls, 2);
}

TEST_F(ConnectionTest, ARevokedEventTheServerDoesNotConfirmConnectsAgain)
{
    runTask(model->start());
    ASSERT_TRUE(waitUntil([&] { return !model->connectionAttempt(); }));
    ASSERT_EQ(fake->connectCalls, 1);
    // The engine stopped on one "device removed" answer; the model's own login is let in.
    runTask(model->handle(SessionEvents::SessionRevoked{}));
    EXPECT_EQ(model->phase(), AppPhase::ready());
    ASSERT_TRUE(waitUntil([&] { return fake->connectCalls == 2 && !model->connectionAttempt(); }));
    // One login at start, one to check the event, and one for the new connection.
    EXPECT_EQ(fake->loginCalls, 3);
}

TEST_F(ConnectionTest, ASatisfiedNetworkPathAsksForAnImmediateReconnect)
{
    EXPECT_TRUE(monitor->started);
    // Each signal is passed on as its own reconnect request, so two of them give two calls.
    Q_EMIT monitor->pathSatisfied();
    Q_EMIT monitor->pathSatisfied();
    EXPECT_EQ(fake->reconnectCalls, 2);
    EXPECT_FALSE(model->networkUnavailable());
}

} // namespace
} // namespace tessarin::test

/*
 * Checks how work on moments is queued: interactions on one post run one by one, interactions on
 * different posts run side by side, and timeline fetches take their place in line with both.
 * Operations write their start and end into a shared log, and a set of held names keeps a chosen
 * one open while the test looks at the queue. Tasks are started without being awaited, so each
 * test pumps the event loop until shared flags turn true. A test holds a name or request first,
 * starts the tasks, checks the blocked state, then releases and checks the final order.
 */
#include "tests/model/MomentsFixture.h"

#include "TessarinKit/API/APIError.h"

namespace tessarin::test {
namespace {

class MomentQueueTest : public MomentsFixture {
protected:
    // Starts a task without waiting for it; `done` turns true when it ends.
    template <typename T>
    void start(QCoro::Task<T> task, std::shared_ptr<bool> done, std::shared_ptr<std::exception_ptr> failure = {})
    {
        // The returned task is dropped on purpose. A QCoro coroutine starts at once and keeps
        // running after its Task object is destroyed, so the event loop carries it to its end.
        runDetached(std::move(task), std::move(done), std::move(failure));
    }
    template <typename T>
    static QCoro::Task<void> runDetached(QCoro::Task<T> task, std::shared_ptr<bool> done,
                                         std::shared_ptr<std::exception_ptr> failure)
    {
        // The task and both pointers are by-value parameters, so they live in the coroutine frame
        // after start() has returned. Catching everything here matters because nobody awaits this
        // coroutine: an exception would otherwise be lost and the flag would stay false.
        try {
            co_await std::move(task);
        } catch (...) {
            // A test that passes no failure slot ignores the outcome; the flag still turns true
            // after an exception.
            if (failure)
                *failure = std::current_exception();
        }
        *done = true;
    }
    QCoro::Task<void> operation(QString name, bool fail = false)
    {
        order.append(name + QStringLiteral(" start"));
        // Suspends for one pass through the event loop even when the name is not held, so an
        // operation that failed to wait its turn could slip its start in between this start and
        // end.
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        // The local copy keeps the Wakeup alive while this coroutine is suspended in wait().
        std::shared_ptr<Wakeup> wakeup = gates;
        // wakeAll() reaches every waiter whatever name was released, so each one checks its own
        // name again and goes back to waiting if it is still held.
        while (held.contains(name))
            co_await wakeup->wait();
        order.append(name + QStringLiteral(" end"));
        if (fail)
            throw std::runtime_error("operation failed");
    }
    void release(const QString& name)
    {
        // The name has to go before the wake-up, or the woken operation would find itself still
        // held and wait again.
        held.remove(name);
        gates->wakeAll();
    }

    QStringList order;
    QSet<QString> held;
    // One gate is shared by all operations; the held names decide who may pass.
    std::shared_ptr<Wakeup> gates = std::make_shared<Wakeup>();
    PostID first = PostID::random();
    PostID second = PostID::random();
};

TEST_F(MomentQueueTest, OperationsOfOnePostRunInOrderWhateverTheOutcome)
{
    for (const bool firstFails : {false, true}) {
        SCOPED_TRACE(firstFails);
        order.clear();
        held.insert(QStringLiteral("A"));
        auto aDone = std::make_shared<bool>(false);
        auto aFailure = std::make_shared<std::exception_ptr>();
        auto bDone = std::make_shared<bool>(false);
        // The result of the first operation must not affect the second, so the loop runs the same
        // sequence once with A succeeding and once with A throwing after it logged its end.
        start(moments().runMomentInteraction(first, [&, firstFails] { return operation(QStringLiteral("A"), firstFails); }),
              aDone, aFailure);
        start(moments().runMomentInteraction(first, [&] { return operation(QStringLiteral("B")); }), bDone);
        ASSERT_TRUE(waitUntil([&] { return order.contains(QStringLiteral("A start")); }));
        // Two operations are queued but the count is 1, because it goes by post and not by
        // operation.
        EXPECT_EQ(moments().momentInteractionTaskCount(), 1);
        release(QStringLiteral("A"));
        ASSERT_TRUE(waitUntil([&] { return *aDone && *bDone; }));
        // The log is the same in both rounds: B starts after "A end", even when A ended by
        // throwing.
        EXPECT_EQ(order, (QStringList{"A start", "A end", "B start", "B end"}));
        // The submitter gets its own failure only.
        EXPECT_EQ(bool(*aFailure), firstFails);
        // The post's entry has to disappear with its last operation, otherwise finished posts
        // would pile up.
        EXPECT_EQ(moments().momentInteractionTaskCount(), 0);
    }
}

TEST_F(MomentQueueTest, DifferentPostsDoNotWaitForEachOther)
{
    held.insert(QStringLiteral("A"));
    auto aDone = std::make_shared<bool>(false);
    auto bDone = std::make_shared<bool>(false);
    start(moments().runMomentInteraction(first, [&] { return operation(QStringLiteral("A")); }), aDone);
    start(moments().runMomentInteraction(second, [&] { return operation(QStringLiteral("B")); }), bDone);
    // B can finish here only if it does not wait for A, which is still held.
    ASSERT_TRUE(waitUntil([&] { return *bDone; }));
    EXPECT_FALSE(*aDone);
    // A's end leaves nothing behind; B's entry was removed by B.
    release(QStringLiteral("A"));
    ASSERT_TRUE(waitUntil([&] { return *aDone; }));
    EXPECT_EQ(moments().momentInteractionTaskCount(), 0);
}

TEST_F(MomentQueueTest, ACancelledSubmitterWaitsForItsPredecessorAndNeverRuns)
{
    held.insert(QStringLiteral("A"));
    auto aDone = std::make_shared<bool>(false);
    auto bDone = std::make_shared<bool>(false);
    auto bFailure = std::make_shared<std::exception_ptr>();
    std::stop_source stopB;
    start(moments().runMomentInteraction(first, [&] { return operation(QStringLiteral("A")); }), aDone);
    start(moments().runMomentInteraction(first, [&] { return operation(QStringLiteral("B")); }, stopB.get_token()),
          bDone, bFailure);
    ASSERT_TRUE(waitUntil([&] { return order.contains(QStringLiteral("A start")); }));
    stopB.request_stop();
    // Gives the cancelled B a chance to run. It must still be pending, since its place in the
    // queue ends only after A does.
    runTask(yieldToEventLoop());
    EXPECT_FALSE(*bDone);
    release(QStringLiteral("A"));
    ASSERT_TRUE(waitUntil([&] { return *aDone && *bDone; }));
    EXPECT_FALSE(order.contains(QStringLiteral("B start")));
    // bFailure is sure to be filled: the waits above saw B done without a start, and rethrowing a
    // null exception_ptr would be undefined.
    EXPECT_THROW(std::rethrow_exception(*bFailure), OperationCancelled);
}

TEST_F(MomentQueueTest, AnInteractionWaitsForTheFetchRunningWhenItWasQueuedEvenAFailingOne)
{
    session().hold(QStringLiteral("timeline"));
    // The failure is registered before the fetch starts, but the hold keeps the request open, so
    // the like is queued while the fetch is still running.
    session().failures.insert(QStringLiteral("timeline"),
                              std::make_exception_ptr(APIClient::APIError::transport(QStringLiteral("down"))));
    auto fetchDone = std::make_shared<bool>(false);
    auto fetchFailure = std::make_shared<std::exception_ptr>();
    auto likeDone = std::make_shared<bool>(false);
    start(moments().refreshMomentTimeline(0, 20, true), fetchDone, fetchFailure);
    ASSERT_TRUE(waitUntil([&] { return session().running(QStringLiteral("timeline")) == 1; }));
    EXPECT_TRUE(moments().hasMomentTimelineRefreshTask());
    start(moments().runMomentInteraction(first, [&] { return operation(QStringLiteral("like")); }), likeDone);
    runTask(yieldToEventLoop());
    // The like was submitted to an idle post, so what keeps it from starting is the fetch alone.
    EXPECT_TRUE(order.isEmpty());
    session().release(QStringLiteral("timeline"));
    ASSERT_TRUE(waitUntil([&] { return *fetchDone && *likeDone; }));
    // The fetch's error goes to whoever asked for the refresh; the like runs to its end
    // regardless.
    EXPECT_TRUE(bool(*fetchFailure));
    EXPECT_EQ(order, (QStringList{"like start", "like end"}));
    EXPECT_FALSE(moments().hasMomentTimelineRefreshTask());
}

TEST_F(MomentQueueTest, TerminationEndsTheFetchInFlightAndWaitsForIt)
{
    // A fetch whose request never answers: quitting must end it, not leave it behind the model.
    session().hold(QStringLiteral("timeline"));
    auto refreshed = std::make_shared<bool>(false);
    start(moments().refreshMoments(), refreshed);
    ASSERT_TRUE(waitUntil([&] { return session().running(QStringLiteral("timeline")) == 1; }));
    runTask(model->prepareForTermination());
    // Read directly, with no waitUntil: the request must already be over when
    // prepareForTermination() completes. The timeline is never released here, so only cancellation
    // can have ended it.
    EXPECT_EQ(session().running(QStringLiteral("timeline")), 0);
    EXPECT_FALSE(moments().hasMomentTimelineRefreshTask());
    ASSERT_TRUE(waitUntil([&] { return *refreshed; }));
    // A cancelled refresh is not reported as a failed one.
    EXPECT_FALSE(model->banner());
}

TEST_F(MomentQueueTest, FetchesRunOneAfterAnotherAfterTheInteractionsQueuedBeforeThem)
{
    // A like queued first, failing; then two refreshes back to back, the first failing.
    held.insert(QStringLiteral("like"));
    auto likeDone = std::make_shared<bool>(false);
    start(moments().runMomentInteraction(first, [&] { return operation(QStringLiteral("like"), true); }), likeDone);
    session().hold(QStringLiteral("timeline"));
    // The key names one call by its arguments, 0, 20 and true, so the second refresh with 5, 20
    // and false does not fail.
    session().failures.insert(QStringLiteral("timeline 0 20 1"), std::make_exception_ptr(std::runtime_error("500")));
    auto oneDone = std::make_shared<bool>(false);
    auto oneFailure = std::make_shared<std::exception_ptr>();
    auto twoDone = std::make_shared<bool>(false);
    auto twoFailure = std::make_shared<std::exception_ptr>();
    start(moments().refreshMomentTimeline(0, 20, true), oneDone, oneFailure);
    start(moments().refreshMomentTimeline(5, 20, false), twoDone, twoFailure);
    runTask(yieldToEventLoop());
    EXPECT_TRUE(session().calls.isEmpty()); // the like still runs
    release(QStringLiteral("like"));
    ASSERT_TRUE(waitUntil([&] { return session().running(QStringLiteral("timeline")) == 1; }));
    // Both refreshes are queued, yet one request is out. The second has to wait until the first
    // has ended.
    EXPECT_EQ(session().calls, QStringList{"timeline 0 20 1"});
    session().release(QStringLiteral("timeline"));
    ASSERT_TRUE(waitUntil([&] { return *oneDone && *twoDone; }));
    // The second request goes out although the first one failed, and each submitter sees only its
    // own result.
    EXPECT_EQ(session().calls, (QStringList{"timeline 0 20 1", "timeline 5 20 0"}));
    EXPECT_TRUE(bool(*oneFailure));
    EXPECT_FALSE(bool(*twoFailure));
    EXPECT_FALSE(moments().hasMomentTimelineRefreshTask());
}

TEST_F(MomentQueueTest, ACancelledFetchNeverReachesTheServer)
{
    session().hold(QStringLiteral("timeline"));
    auto oneDone = std::make_shared<bool>(false);
    auto twoDone = std::make_shared<bool>(false);
    auto twoFailure = std::make_shared<std::exception_ptr>();
    std::stop_source stop;
    start(moments().refreshMomentTimeline(0, 20, true), oneDone);
    ASSERT_TRUE(waitUntil([&] { return session().running(QStringLiteral("timeline")) == 1; }));
    // Queued behind the held first fetch, so the stop arrives before this one has sent a request.
    start(moments().refreshMomentTimeline(0, 20, true, stop.get_token()), twoDone, twoFailure);
    stop.request_stop();
    session().release(QStringLiteral("timeline"));
    ASSERT_TRUE(waitUntil([&] { return *oneDone && *twoDone; }));
    // The single call is the first fetch's; the second ended with OperationCancelled once its turn
    // came.
    EXPECT_EQ(session().calls.size(), 1);
    EXPECT_THROW(std::rethrow_exception(*twoFailure), OperationCancelled);
    EXPECT_FALSE(moments().hasMomentTimelineRefreshTask());
}

TEST_F(MomentQueueTest, LogoutCancelsQueuedWorkAndEmptiesTheQueue)
{
    held.insert(QStringLiteral("A"));
    auto aDone = std::make_shared<bool>(false);
    auto bDone = std::make_shared<bool>(false);
    auto bFailure = std::make_shared<std::exception_ptr>();
    start(moments().runMomentInteraction(first, [&] { return operation(QStringLiteral("A")); }), aDone);
    start(moments().runMomentInteraction(first, [&] { return operation(QStringLiteral("B")); }), bDone, bFailure);
    ASSERT_TRUE(waitUntil([&] { return order.contains(QStringLiteral("A start")); }));
    runTask(model->performLogout({}));
    // Logout completes while A is still held, so the queue is emptied without waiting for the
    // running operation to end.
    EXPECT_EQ(moments().momentInteractionTaskCount(), 0);
    release(QStringLiteral("A"));
    ASSERT_TRUE(waitUntil([&] { return *aDone && *bDone; }));
    // B was waiting behind A. Even after A is released it must not run, as it belongs to the
    // session that was logged out.
    EXPECT_FALSE(order.contains(QStringLiteral("B start")));
    EXPECT_THROW(std::rethrow_exception(*bFailure), OperationCancelled);
}

} // namespace
} // namespace tessarin::test

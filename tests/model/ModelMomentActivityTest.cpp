/*
 * Checks how the model tracks comments, likes and new posts in the moments feed: unread counts,
 * the polling of posts, the refresh after change notices, the reminder and the hint about an
 * unseen post. The fixture writes posts and interactions to the store, and a fake session records
 * each request as a line of text that the tests match and count. Time moves by advancing the test
 * clock, so a poll pass or a delayed refresh starts when a test asks for it. Tests that work on
 * the store alone run the reload task and then read the model. Others connect first, which starts
 * the polling, and wait for a pass to end.
 */
#include "tests/model/MomentsFixture.h"

#include <QSettings>

namespace tessarin::test {
namespace {

class MomentActivityTest : public MomentsFixture {
protected:
    qint64 now() const { return clock->nowMillis(); }
    // Returns what follows "sync " (five characters) in each recorded call, which is the hex ID of
    // the post. Call order is kept, so the tests can check the rotation as well as the number.
    QStringList syncs() const
    {
        QStringList result;
        for (const QString& call : fake->momentsSession.calls) {
            if (call.startsWith(QStringLiteral("sync ")))
                result.append(call.mid(5));
        }
        return result;
    }
    // Counts the exact call that a refresh makes. The background check of a poll pass asks for
    // "timeline 0 20 0" and is not counted.
    int refreshes() const { return int(fake->momentsSession.calls.count(QStringLiteral("timeline 0 20 1"))); }
    // The synchronising flag is also down before a pass has begun, so at least one recorded call
    // is required. Tests clear the calls before advancing the clock; otherwise this would be true
    // at once because of the previous pass.
    bool passDone() const { return !fake->momentsSession.calls.isEmpty() && !moments().momentActivitySynchronizing(); }
    MomentsModel& moments() const { return model->moments(); }
};

TEST_F(MomentActivityTest, CommentsAndLikesOnOwnPostsAreUnreadUntilMarkedRead)
{
    ASSERT_TRUE(moments().momentActivityInitialized());
    const UserID carol = contact(QStringLiteral("carol"));
    const MomentPostRecord own = post(me(), now());
    comment(own.postID, carol, now() + 1);
    like(own.postID, carol, now() + 2);
    comment(own.postID, me(), now() + 3); // the user's own never counts
    runTask(moments().reloadMomentActivity());
    // Three interactions are stored, but the user's own comment is left out of the list as well as
    // out of the count.
    EXPECT_EQ(moments().momentActivityItems().size(), 2u);
    EXPECT_EQ(model->momentActivityUnreadCount(), 2);
    EXPECT_EQ(model->momentActivityDirectUnreadCount(), 2);

    int changes = 0;
    QObject::connect(&moments(), &MomentsModel::momentActivityItemsChanged, [&] { ++changes; });
    // Nothing in the store has changed since the last reload, so the list is equal and the signal
    // must stay silent.
    runTask(moments().reloadMomentActivity());
    EXPECT_EQ(changes, 0);

    // Neither an empty ID nor one cut to 31 digits marks anything read.
    for (const QString& bad : {QString(), own.postID.hex().left(31)})
        runTask(moments().markMomentActivityRead(bad));
    EXPECT_EQ(model->momentActivityUnreadCount(), 2);
    runTask(moments().markMomentActivityRead(own.postID.hex()));
    EXPECT_EQ(model->momentActivityUnreadCount(), 0);
    EXPECT_EQ(model->momentActivityDirectUnreadCount(), 0);

    // Marking a post read covers the interactions present at that time. A later like on the same
    // post counts as unread again.
    like(own.postID, contact(QStringLiteral("dave")), now() + 4);
    runTask(moments().reloadMomentActivity());
    EXPECT_EQ(model->momentActivityUnreadCount(), 1);
    runTask(moments().markAllMomentActivityRead());
    EXPECT_EQ(model->momentActivityUnreadCount(), 0);
}

TEST_F(MomentActivityTest, PollPassesTakeEightInvolvedPostsInTurn)
{
    std::vector<PostID> ids; // newest first, as the store lists them
    for (int i = 0; i < 10; ++i)
        ids.push_back(post(me(), now() - i).postID);
    // Turns positions in ids into hex IDs, so an expected pass can be written as a list of small
    // numbers.
    auto hexes = [&](std::initializer_list<int> positions) {
        QStringList result;
        for (int p : positions)
            result.append(ids[std::size_t(p)].hex());
        return result;
    };
    // Connecting starts the first pass without any advance of the clock.
    connectModel();
    ASSERT_TRUE(waitUntil([&] { return syncs().size() == 8 && passDone(); }));
    EXPECT_EQ(syncs(), hexes({0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_TRUE(moments().hasMomentActivityPollTask());
    // The first pass also fetched the newest page in the background, without reconciliation.
    EXPECT_TRUE(session().calls.contains(QStringLiteral("timeline 0 20 0")));

    session().calls.clear();
    clock->advance(MomentsModel::pollInterval);
    ASSERT_TRUE(waitUntil([&] { return syncs().size() == 8 && passDone(); }));
    // Each pass goes on where the last one stopped and wraps around the ten posts: the first ended
    // at 7, so this one takes 8 and 9 and then 0 to 5. The third starts at 6.
    EXPECT_EQ(syncs(), hexes({8, 9, 0, 1, 2, 3, 4, 5}));
    session().calls.clear();
    clock->advance(MomentsModel::pollInterval);
    ASSERT_TRUE(waitUntil([&] { return syncs().size() == 8 && passDone(); }));
    EXPECT_EQ(syncs(), hexes({6, 7, 8, 9, 0, 1, 2, 3}));

    // A failing post is logged and the next one still synchronised.
    session().calls.clear();
    // The fourth pass takes 4 to 9 and then 0 and 1, so post 6 fails in the middle. Eight recorded
    // syncs show that the pass went on to its end.
    session().failures.insert("sync " + ids[6].hex(), std::make_exception_ptr(std::runtime_error("x")));
    LogCapture log;
    clock->advance(MomentsModel::pollInterval);
    ASSERT_TRUE(waitUntil([&] { return syncs().size() == 8 && passDone(); }));
    const QStringList lines = log.lines();
    EXPECT_TRUE(std::any_of(lines.cbegin(), lines.cend(), [](const QString& l) {
        return l.startsWith(QString::fromUtf8("朋友圈互动轮询失败："));
    }));

    // Losing the connection stops polling.
    fake->events()->yield(E::ConnectionState{ChatConnectionState::waitingToReconnect(1)});
    ASSERT_TRUE(waitUntil([&] { return !moments().hasMomentActivityPollTask(); }));
}

TEST_F(MomentActivityTest, NoticesAreCoalescedIntoOneRefreshAndOneMoreAfterIt)
{
    // Ignored while not connected.
    moments().noteMomentsChanged();
    EXPECT_FALSE(moments().momentChangePending());
    connectModel();
    ASSERT_TRUE(waitUntil([&] { return passDone(); }));
    // Five notices in a row, before the clock moves, share one delayed task.
    for (int i = 0; i < 5; ++i)
        moments().noteMomentsChanged();
    EXPECT_TRUE(moments().hasMomentChangeTask());
    // Holding the request keeps the refresh in flight, so the next notices arrive while it runs.
    session().hold(QStringLiteral("timeline"));
    clock->advance(std::chrono::milliseconds(500));
    ASSERT_TRUE(waitUntil([&] { return session().running(QStringLiteral("timeline")) == 1; }));
    EXPECT_EQ(refreshes(), 1);
    // Two notices during the refresh ask for one more refresh between them, not for two.
    moments().noteMomentsChanged();
    moments().noteMomentsChanged();
    session().release(QStringLiteral("timeline"));
    ASSERT_TRUE(waitUntil([&] { return !moments().momentsLoading(); }));
    // The follow-up waits out its own 500 ms after the first refresh has ended.
    clock->advance(std::chrono::milliseconds(500));
    ASSERT_TRUE(waitUntil([&] { return refreshes() == 2 && !moments().momentsLoading(); }));
    // One more delay passes with no new notice, so the task ends. Seven notices have led to two
    // refreshes.
    clock->advance(std::chrono::milliseconds(500));
    ASSERT_TRUE(waitUntil([&] { return !moments().hasMomentChangeTask(); }));
    EXPECT_EQ(refreshes(), 2);
}

TEST_F(MomentActivityTest, TheReminderShowsTheNewerOfUnseenPostAndInteractionPerAccount)
{
    const UserID carol = contact(QStringLiteral("carol"));
    const UserID dave = contact(QStringLiteral("dave"));
    // The friend's post and the comment on the user's own post carry the same time, now() + 10,
    // which sets up the tie.
    const MomentPostRecord own = post(me(), now());
    const MomentPostRecord friendPost = post(dave, now() + 10);
    comment(own.postID, carol, now() + 10);
    runTask(moments().reloadMomentActivity());
    runTask(moments().reloadMomentFeedHint());
    ASSERT_EQ(moments().momentFeedLatestUnseen(), friendPost);
    EXPECT_EQ(moments().momentReminderUserID(), carol); // a tie goes to the interaction

    ModelPreferences off = preferences->values();
    // Switching reminders off hides the reminder without dropping what lies behind it; the steps
    // after switching it on again still find both candidates.
    off.momentsReminders = false;
    preferences->setValues(off);
    EXPECT_FALSE(moments().momentReminderUserID());
    off.momentsReminders = true;
    preferences->setValues(off);

    runTask(moments().acknowledgeMomentReminder());
    // The time of the interaction that was shown is stored, not the time of the acknowledgement.
    EXPECT_EQ(moments().momentReminderAcknowledgedAt(), now() + 10);
    EXPECT_EQ(moments().momentReminderUserID(), dave); // the post is still unseen: it was never loaded

    // Read before the logout, because me() names another account afterwards.
    const QString annKey = MomentsModel::reminderKey(me());
    runTask(model->performLogout({}));
    runTask(model->registerAccount(QStringLiteral("invite"), QStringLiteral("bob")));
    EXPECT_NE(MomentsModel::reminderKey(me()), annKey);
    EXPECT_EQ(moments().momentReminderAcknowledgedAt(), 0);
    QSettings stored(QDir(model->dataDirectory()).filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    // Read from the settings file itself: the first account's value outlives its logout under its
    // own key, while the new account starts at 0. The clock is not advanced in this test, so now()
    // + 10 is still the same number.
    EXPECT_EQ(stored.value(annKey).toLongLong(), now() + 10);
}

TEST_F(MomentActivityTest, NewestNotificationBreaksTiesByTheGreaterId)
{
    // Fills in just the three fields that the choice depends on.
    auto record = [](QString id, qint64 at, bool read) {
        MomentActivityNotificationRecord r;
        r.id = std::move(id);
        r.createdAt = at;
        r.isRead = read;
        return r;
    };
    struct Case {
        const char* name;
        MomentsModel::ActivityList items;
        std::optional<QString> expected;
    };
    // Unread comes before read whatever the time: "b" at 1 wins over the read "c" at 9. Only when
    // all are read does the newest of them win. At equal times the greater ID wins, and "d" stands
    // in the middle of its list so that position cannot decide.
    const std::vector<Case> cases{
        {"empty", {}, std::nullopt},
        {"unread before newer read", {record("a", 5, true), record("b", 1, false), record("c", 9, true)}, "b"},
        {"all read", {record("a", 5, true), record("c", 9, true)}, "c"},
        {"equal times", {record("b", 5, false), record("d", 5, false), record("c", 5, false)}, "d"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto newest = MomentsModel::newestMomentActivity(c.items);
        EXPECT_EQ(newest ? std::optional<QString>(newest->id) : std::nullopt, c.expected);
    }
}

TEST_F(MomentActivityTest, TheHintSkipsOwnAndUnverifiedPostsAndBreaksTiesByPostId)
{
    const UserID dave = contact(QStringLiteral("dave"));
    // The user's own post (+50) and the unverified one (+40) are both newer than the two
    // candidates at +20, so either would win if it were not skipped.
    post(me(), now() + 50);
    post(dave, now() + 40, QStringLiteral("u"), std::nullopt, false);
    const MomentPostRecord a = post(dave, now() + 20);
    const MomentPostRecord b = post(dave, now() + 20);
    runTask(moments().reloadMomentFeedHint());
    ASSERT_TRUE(moments().momentFeedLatestUnseen());
    // Post IDs differ from run to run, so the expected winner of the tie is worked out from the
    // two hex strings.
    EXPECT_EQ(moments().momentFeedLatestUnseen()->postID, std::max(a.postID.hex(), b.postID.hex()) == a.postID.hex()
                                                              ? a.postID
                                                              : b.postID);
    // Seen once the feed that loaded them is marked viewed.
    runTask(moments().reloadMomentItems(0, true));
    // The feed has to be loaded first, since marking it viewed covers the posts that were loaded.
    runTask(moments().markMomentFeedViewed());
    EXPECT_FALSE(moments().momentFeedLatestUnseen());
}

TEST_F(MomentActivityTest, LogoutResetsTheStateSoTheNextAccountStillGetsActivityAndHint)
{
    ASSERT_TRUE(moments().momentActivityInitialized());
    ASSERT_TRUE(moments().momentFeedInitialized());
    const MomentPostRecord own = post(me(), now());
    comment(own.postID, contact(QStringLiteral("carol")), now() + 1);
    runTask(moments().reloadMomentActivity());
    runTask(moments().reloadMomentItems(0, true));
    // Leaves the first account with loaded posts and an unread interaction, so that the checks
    // after the logout have something to see disappear.
    ASSERT_EQ(model->momentActivityUnreadCount(), 1);

    runTask(model->performLogout({}));
    EXPECT_FALSE(moments().momentActivityInitialized());
    EXPECT_FALSE(moments().momentFeedInitialized());
    EXPECT_TRUE(moments().momentItems().isEmpty());
    EXPECT_TRUE(moments().momentActivityItems().empty());
    EXPECT_EQ(model->momentActivityUnreadCount(), 0);
    EXPECT_FALSE(moments().momentFeedLatestUnseen());

    runTask(model->registerAccount(QStringLiteral("invite"), QStringLiteral("bob")));
    // Both flags fell with the logout and must rise again with the next registration, without a
    // new model.
    EXPECT_TRUE(moments().momentActivityInitialized());
    EXPECT_TRUE(moments().momentFeedInitialized());
    const UserID erin = contact(QStringLiteral("erin"));
    const MomentPostRecord bobs = post(me(), now() + 5);
    comment(bobs.postID, erin, now() + 6);
    post(erin, now() + 7);
    runTask(moments().reloadMomentActivity());
    runTask(moments().reloadMomentFeedHint());
    // Only erin's comment counts; carol's comment belonged to the account that logged out.
    EXPECT_EQ(model->momentActivityUnreadCount(), 1);
    ASSERT_TRUE(moments().momentFeedLatestUnseen());
    // Bob's own post is no candidate for the hint, so erin's is the one found.
    EXPECT_EQ(moments().momentFeedLatestUnseen()->authorUserID, erin);
}

TEST_F(MomentActivityTest, StoreFailuresOfBackgroundWorkAreLoggedWithoutBanners)
{
    const MomentPostRecord own = post(me(), now());
    session().failures.insert(QStringLiteral("image"), std::make_exception_ptr(std::runtime_error("gone")));
    runTask(moments().reloadMomentItems(0, true)); // loaded posts, so marking them seen writes
    // Closed only after the posts were written and loaded, which needs the store. The six calls
    // that follow run against a closed store.
    store().close();
    LogCapture log;
    runTask(moments().reloadMomentActivity());
    runTask(moments().markMomentActivityRead(own.postID.hex()));
    runTask(moments().markAllMomentActivityRead());
    runTask(moments().reloadMomentFeedHint());
    runTask(moments().markMomentFeedViewed());
    EXPECT_FALSE(runTask(moments().locateMomentActivity(own.postID)));
    // Six failures have happened by now and none of them may have reached the user.
    EXPECT_FALSE(model->banner());
    const QStringList lines = log.lines();
    // One log prefix for each of the six calls above, in the same order.
    for (const char* text : {"朋友圈通知读取失败：", "朋友圈通知已读状态保存失败：", "朋友圈互动全部已读保存失败：",
                             "新动态提示读取失败：", "动态查看状态保存失败：", "朋友圈通知定位准备失败："}) {
        SCOPED_TRACE(text);
        EXPECT_TRUE(std::any_of(lines.cbegin(), lines.cend(),
                                [&](const QString& l) { return l.startsWith(QString::fromUtf8(text)); }));
    }

    // The operations that do show something: a media retry and opening media.
    runTask(moments().retryMomentMedia(BlobID::random().hex()));
    // These are actions of the user, so a failure is shown in a banner. The retry writes a log
    // line too.
    EXPECT_EQ(bannerText(), QString::fromUtf8("媒体暂不可用，请稍后重试"));
    EXPECT_TRUE(log.lines().filter(QString::fromUtf8("朋友圈图片重试失败：")).size() == 1);
    EXPECT_FALSE(runTask(moments().openMomentMedia(own.postID.hex(), QUrl::fromLocalFile(QStringLiteral("/a.jpg")))));
    EXPECT_EQ(bannerText(), QString::fromUtf8("无法打开媒体，请重试"));
}

TEST_F(MomentActivityTest, ABackgroundCheckFailureIsLoggedAndTheNextPassFetchesAgain)
{
    // Only this exact call fails, so the pass itself can still finish.
    session().failures.insert(QStringLiteral("timeline 0 20 0"), std::make_exception_ptr(std::runtime_error("x")));
    LogCapture log;
    connectModel();
    ASSERT_TRUE(waitUntil([&] { return passDone(); }));
    // A failed check is not repeated within the same pass.
    EXPECT_EQ(session().calls.count(QStringLiteral("timeline 0 20 0")), 1);
    EXPECT_TRUE(log.lines().filter(QString::fromUtf8("后台新动态检查失败：")).size() == 1);
    // The failure kept the next check five minutes away: the next pass fetches again.
    session().calls.clear();
    clock->advance(MomentsModel::pollInterval);
    ASSERT_TRUE(waitUntil([&] { return session().calls.contains(QStringLiteral("timeline 0 20 0")) && passDone(); }));
    // A pass of a stopped poll does nothing.
    EXPECT_FALSE(runTask(moments().pollMomentActivity(0)));
}

} // namespace
} // namespace tessarin::test

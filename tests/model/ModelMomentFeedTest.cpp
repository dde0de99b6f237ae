/*
 * Checks refreshing and paging of the moments feed against a scripted session that records its
 * calls as text and can be told to fail, hold or release an operation by name. A test seeds posts
 * in the local store, runs a model coroutine to its end and then compares the recorded calls, the
 * banner, the loading flag and the rebuilt items. Session, model and store carry over from step to
 * step within a test, so a later step depends on what earlier ones left behind unless calls,
 * failures or banner are reset first.
 */
#include "tests/model/MomentsFixture.h"

#include "TessarinKit/API/APIError.h"

namespace tessarin::test {
namespace {

class MomentFeedTest : public MomentsFixture {
protected:
    // Compares the start of a line only, so an expectation can stop before the variable error
    // text. With nothing captured the answer is false.
    static bool logged(const LogCapture& log, const QString& prefix)
    {
        const QStringList lines = log.lines();
        return std::any_of(lines.cbegin(), lines.cend(), [&](const QString& l) { return l.startsWith(prefix); });
    }
};

TEST_F(MomentFeedTest, ARefreshFetchesSyncsEveryLoadedPostAndRebuilds)
{
    const MomentPostRecord older = post(me(), 1);
    const MomentPostRecord newer = post(me(), 2);
    runTask(moments().refreshMoments());
    // The order matters: the timeline comes first, then the image download, then one sync per post
    // from newest to oldest. The post created at 2 is therefore synced before the one created at
    // 1.
    EXPECT_EQ(session().calls, (QStringList{"timeline 0 20 1", "download", "sync " + newer.postID.hex(),
                                            "sync " + older.postID.hex()}));
    EXPECT_EQ(moments().momentItems().size(), 2);
    EXPECT_FALSE(moments().momentsLoading());
    EXPECT_FALSE(model->banner());
}

TEST_F(MomentFeedTest, FailuresEndInTheirLogLinesAndBanners)
{
    const MomentPostRecord gone = post(me(), 2);
    const MomentPostRecord kept = post(me(), 1);
    const auto notFound = std::make_exception_ptr(APIClient::APIError::http(404, QStringLiteral("not_found"), {}));
    const auto down = std::make_exception_ptr(APIClient::APIError::transport(QStringLiteral("down")));
    struct Case {
        const char* name;
        QHash<QString, std::exception_ptr> failures;
        int failedImages;
        QString banner;
        QStringList logs;
    };
    // A failure key is either a bare operation name or "sync" plus a post id, which hits that post
    // alone. The same sync call gives two outcomes: a 404 leads to the partial warning, while a
    // transport error counts as a failed refresh. Failed images are a count rather than an
    // exception, so that row expects a banner but no log line.
    const std::vector<Case> cases{
        {"timeline fails", {{"timeline", down}}, 0, QString::fromUtf8("朋友圈刷新失败，请稍后重试"),
         {QString::fromUtf8("朋友圈刷新阶段失败 stage=timeline transport down"), QString::fromUtf8("朋友圈刷新失败：")}},
        {"one post gone", {{"sync " + gone.postID.hex(), notFound}}, 0,
         QString::fromUtf8("部分动态的互动暂不可用，正文仍已刷新"),
         {QString::fromUtf8("朋友圈刷新阶段失败 stage=interaction http status=404 code=not_found")}},
        {"sync fails", {{"sync " + gone.postID.hex(), down}}, 0, QString::fromUtf8("朋友圈刷新失败，请稍后重试"),
         {QString::fromUtf8("朋友圈刷新阶段失败 stage=interaction transport down")}},
        {"images fail", {}, 2, QString::fromUtf8("部分媒体加载失败，点按可重试"), {}},
        {"image sync fails", {{"download", down}}, 0, QString::fromUtf8("图片加载失败，请稍后重试"),
         {QString::fromUtf8("朋友圈图片同步失败：")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Assigning the whole hash drops the failures of the previous case. The banner is cleared
        // for the same reason, since a leftover text could pass for the result of this case.
        session().failures = c.failures;
        session().failedImages = c.failedImages;
        session().calls.clear();
        model->setBanner(std::nullopt);
        LogCapture log;
        runTask(moments().refreshMoments());
        EXPECT_EQ(bannerText(), c.banner);
        for (const QString& line : c.logs)
            EXPECT_TRUE(logged(log, line)) << line.toStdString();
        EXPECT_FALSE(moments().momentsLoading());
        // The feed is rebuilt from the store whatever failed.
        EXPECT_EQ(moments().momentItems().size(), 2);
    }
    // After a gone post the next one is still refreshed.
    session().failures = {{"sync " + gone.postID.hex(), notFound}};
    session().calls.clear();
    runTask(moments().refreshMoments());
    // The gone post was created at 2 and the kept one at 1, so the failing sync comes first.
    // Finding the kept post's sync shows that the loop went on past the 404.
    EXPECT_TRUE(session().calls.contains("sync " + kept.postID.hex()));
}

TEST_F(MomentFeedTest, ARefreshDuringARefreshIsDroppedAndACancelledOneRebuildsQuietly)
{
    post(me(), 1);
    session().hold(QStringLiteral("timeline"));
    auto done = std::make_shared<bool>(false);
    // Model and flag come in as parameters because a coroutine frame keeps its parameters, whereas
    // captures would stay in the lambda object.
    auto run = [](MomentsModel& m, std::shared_ptr<bool> finished) -> QCoro::Task<void> {
        co_await m.refreshMoments();
        *finished = true;
    };
    run(moments(), done);
    ASSERT_TRUE(waitUntil([&] { return session().running(QStringLiteral("timeline")) == 1; }));
    EXPECT_TRUE(moments().momentsLoading());
    // Both calls return while the first refresh is still held, and the call count stays at one, so
    // neither reached the session.
    runTask(moments().refreshMoments());
    runTask(moments().loadMoreMoments());
    EXPECT_EQ(session().calls.size(), 1);
    // Set while the call is held, so that it ends in a cancellation once released. That clears the
    // loading flag and shows no banner, yet the stored post still appears in the items.
    session().failures.insert(QStringLiteral("timeline"), std::make_exception_ptr(OperationCancelled()));
    session().release(QStringLiteral("timeline"));
    ASSERT_TRUE(waitUntil([&] { return *done; }));
    EXPECT_FALSE(moments().momentsLoading());
    EXPECT_FALSE(model->banner());
    EXPECT_EQ(moments().momentItems().size(), 1);
}

TEST_F(MomentFeedTest, PagingAddsUpToFiftyStoredPostsAndSyncsOnlyTheNewOnes)
{
    // With no post loaded there is nothing to page from, so the call returns without asking the
    // server.
    runTask(moments().loadMoreMoments());
    EXPECT_TRUE(session().calls.isEmpty());
    EXPECT_FALSE(moments().momentsLoading());

    for (int i = 0; i < 120; ++i)
        post(me(), 1000 + i);
    runTask(moments().reloadMomentItems(0, true));
    ASSERT_EQ(moments().momentPosts().size(), 50u);
    // The posts were created at 1000 to 1119 and the newest 50 are loaded, so the last one, and
    // with it the cursor, is at 1070.
    const qint64 cursor = moments().momentPosts().back().createdAt;
    runTask(moments().loadMoreMoments());
    EXPECT_EQ(session().calls.front(), QStringLiteral("timeline %1 20 1").arg(cursor));
    EXPECT_EQ(moments().momentPosts().size(), 100u);
    const qsizetype syncs = std::count_if(session().calls.cbegin(), session().calls.cend(),
                                          [](const QString& c) { return c.startsWith(QStringLiteral("sync")); });
    // The feed grows from 50 to 100 posts, and the 50 that were already loaded are not synced
    // again.
    EXPECT_EQ(syncs, 50);

    // A new post of the next page that the server no longer has: the page loads, with a warning.
    runTask(moments().reloadMomentItems(50, false));
    // With the feed cut back to 50, the 51st newest post, created at 1069, is the first one the
    // next page adds.
    const PostID gone = store().fetchMomentPosts(51, std::nullopt, std::nullopt).back().postID;
    session().failures.insert(QStringLiteral("sync ") + gone.hex(),
                              std::make_exception_ptr(APIClient::APIError::http(404, QStringLiteral("not_found"), {})));
    runTask(moments().loadMoreMoments());
    EXPECT_EQ(bannerText(), QString::fromUtf8("部分动态的互动暂不可用，正文仍已加载"));

    // The timeline request fails before any sync matters, so this banner replaces the partial
    // warning. The logged stage is timeline-page here, unlike the timeline stage of a refresh.
    session().failures.insert(QStringLiteral("timeline"), std::make_exception_ptr(std::runtime_error("x")));
    LogCapture log;
    runTask(moments().loadMoreMoments());
    EXPECT_EQ(bannerText(), QString::fromUtf8("更多动态加载失败，请稍后重试"));
    EXPECT_TRUE(logged(log, QString::fromUtf8("朋友圈刷新阶段失败 stage=timeline-page errorType=std::runtime_error")));
    EXPECT_TRUE(logged(log, QString::fromUtf8("更多动态加载失败：")));
}

} // namespace
} // namespace tessarin::test

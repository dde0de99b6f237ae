/*
 * Runs the actions a user takes on moments, such as liking, commenting, deleting, publishing and
 * retrying media, along with the key rotation after a friend is removed. The model turns text ids
 * into typed ones, calls the scripted session and rebuilds its items from the local store, so the
 * tests look at three places: the recorded calls, the banner and the items. Calls, scripted
 * failures and the banner last for a whole test, which is why many steps reset them before acting.
 */
#include "tests/model/MomentsFixture.h"

#include "TessarinKit/API/APIError.h"

namespace tessarin::test {
namespace {

class MomentInteractionsTest : public MomentsFixture {
protected:
    // Builds a URL inside the fixture's folder without creating the file; the selection checks
    // below need just the number and kind of URLs.
    QUrl file(const QString& name) { return QUrl::fromLocalFile(folder.filePath(name)); }
    QList<QUrl> files(int count)
    {
        QList<QUrl> urls;
        for (int i = 0; i < count; ++i)
            urls.append(file(QStringLiteral("%1.jpg").arg(i)));
        return urls;
    }
};

TEST_F(MomentInteractionsTest, IdentifiersThatDoNotParseTouchNothing)
{
    // Cut to 31 digits, which makes it too short to parse as an id.
    const QString shortID = PostID::random().hex().left(31);
    const QString post = PostID::random().hex();
    runTask(moments().setMomentLiked(shortID, true));
    EXPECT_FALSE(runTask(moments().commentOnMoment(shortID, QStringLiteral("x"), std::nullopt)));
    // The id is valid here and the empty text is what gets refused. A single space, by contrast,
    // is accepted as a comment in the next test.
    EXPECT_FALSE(runTask(moments().commentOnMoment(post, QString(), std::nullopt)));
    EXPECT_FALSE(runTask(moments().deleteMomentComment(shortID, post)));
    EXPECT_FALSE(runTask(moments().deleteMomentComment(CommentID::random().hex(), shortID)));
    runTask(moments().retryMomentMedia(QStringLiteral("nope")));
    EXPECT_TRUE(session().calls.isEmpty());
    EXPECT_FALSE(model->banner());

    // A reply target that does not parse is refused rather than sent as a comment on the post.
    EXPECT_FALSE(runTask(moments().commentOnMoment(post, QStringLiteral("re"), QStringLiteral("not-an-id"))));
    EXPECT_TRUE(session().calls.isEmpty());

    // Unlike the calls above, deleting a post with a bad id tells the user through a banner. It
    // still sends nothing.
    EXPECT_FALSE(runTask(moments().deleteMomentPost(shortID)));
    EXPECT_EQ(bannerText(), QString::fromUtf8("无法识别这条动态，请刷新后重试"));
    EXPECT_TRUE(session().calls.isEmpty());
}

TEST_F(MomentInteractionsTest, SuccessSendsOnThePostsQueueAndRebuilds)
{
    const MomentPostRecord p = post(me(), 10);
    const QString id = p.postID.hex();
    const CommentID target = CommentID::random();
    EXPECT_TRUE(runTask(moments().commentOnMoment(id, QStringLiteral(" "), std::nullopt)));
    // The reply target is passed in upper case but recorded in lower case: the id is parsed and
    // written out again, not handed on as text.
    EXPECT_TRUE(runTask(moments().commentOnMoment(id, QStringLiteral("re"), target.hex().toUpper())));
    runTask(moments().setMomentLiked(id, true));
    EXPECT_TRUE(runTask(moments().deleteMomentComment(target.hex(), id)));
    // The full list is compared, so it also shows that these actions do not fetch the timeline.
    // The first entry ends in a space because no reply target follows the brackets.
    EXPECT_EQ(session().calls, (QStringList{QStringLiteral("comment %1 [ ] ").arg(id),
                                            QStringLiteral("comment %1 [re] %2").arg(id, target.hex()),
                                            QStringLiteral("like %1 1").arg(id),
                                            QStringLiteral("deleteComment %1 %2").arg(target.hex(), id)}));
    // The post was stored without a rebuild, so finding its item proves that the actions rebuilt
    // the feed.
    EXPECT_TRUE(item(p.postID));
    EXPECT_FALSE(model->banner());

    // A deleted post is gone from the rebuilt items.
    session().effects.insert(QStringLiteral("deletePost"), [&] { store().removeMomentPost(p.postID); });
    EXPECT_TRUE(runTask(moments().deleteMomentPost(id)));
    EXPECT_FALSE(item(p.postID));
}

TEST_F(MomentInteractionsTest, FailuresShowTheirBannersAndLogAndKeepTheItems)
{
    const MomentPostRecord p = post(me(), 10);
    // Builds the items first, so that the snapshot compared after each failure contains the post
    // instead of being empty.
    runTask(moments().reloadMomentItems(0, true));
    const MomentsModel::ItemList before = moments().momentItems();
    const QString id = p.postID.hex();
    const auto serverError = std::make_exception_ptr(APIClient::APIError::http(500, QStringLiteral("boom"), {}));
    for (const char* operation : {"like", "comment", "deleteComment", "deletePost"})
        session().failures.insert(QString::fromLatin1(operation), serverError);
    // Likes and comments show the message derived from the error itself, while the two deletions
    // show a fixed text and log the cause.
    const QString userText = model->userMessage(serverError);

    struct Case {
        std::function<bool()> run;
        QString banner;
        QString log;
    };
    const std::vector<Case> cases{
        {[&] { runTask(moments().setMomentLiked(id, false)); return false; }, userText, {}},
        {[&] { return runTask(moments().commentOnMoment(id, QStringLiteral("c"), std::nullopt)); }, userText, {}},
        {[&] { return runTask(moments().deleteMomentComment(CommentID::random().hex(), id)); },
         QString::fromUtf8("评论删除失败，请稍后重试"), QString::fromUtf8("删除评论失败：")},
        {[&] { return runTask(moments().deleteMomentPost(id)); }, QString::fromUtf8("动态删除失败，请稍后重试"),
         QString::fromUtf8("删除动态失败：")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.banner.toStdString());
        model->setBanner(std::nullopt);
        LogCapture log;
        EXPECT_FALSE(c.run());
        EXPECT_EQ(bannerText(), c.banner);
        EXPECT_EQ(model->banner()->kind, AppBanner::Kind::warning);
        // An empty prefix would match any captured line and fail if there were none, so rows
        // without a log text skip the check.
        if (!c.log.isEmpty()) {
            const QStringList lines = log.lines();
            EXPECT_TRUE(std::any_of(lines.cbegin(), lines.cend(), [&](const QString& l) { return l.startsWith(c.log); }));
        }
        EXPECT_EQ(moments().momentItems(), before);
    }
}

TEST_F(MomentInteractionsTest, PublishingChecksTheSelectionAndTheReaders)
{
    const UserID carol = contact(QStringLiteral("carol"));
    // No case names this contact. He brings the default audience to two readers, so that a count
    // of 1 in the last row shows the filter at work.
    const UserID dave = contact(QStringLiteral("dave"));
    const QString limit = QString::fromUtf8("请选择最多 9 张图片或 1 个视频");
    const MomentLinkPayload link{QStringLiteral("https://example.org/a"), std::nullopt, std::nullopt, std::nullopt};
    struct Case {
        const char* name;
        QString text;
        int images;
        bool video;
        std::optional<MomentLinkPayload> link;
        std::optional<QList<UserID>> audience;
        bool published;
        QString banner;
        int readers;
    };
    // Text made of whitespace counts as empty when nothing else is attached, but accepted text
    // goes out untrimmed, as " hi " shows. Nine images pass and ten do not, and a video must stand
    // alone. In the last row the own id, an unknown user and a repeated carol shrink four entries
    // to one reader.
    const std::vector<Case> cases{
        {"blank text", QStringLiteral("  \n"), 0, false, std::nullopt, std::nullopt, false, {}, 0},
        {"spaces kept", QStringLiteral(" hi "), 1, false, std::nullopt, std::nullopt, true, {}, 2},
        {"link only", QString(), 0, false, link, std::nullopt, true, {}, 2},
        {"nine images", QString(), 9, false, std::nullopt, std::nullopt, true, {}, 2},
        {"ten images", QString(), 10, false, std::nullopt, std::nullopt, false, limit, 0},
        {"video with image", QString(), 1, true, std::nullopt, std::nullopt, false, limit, 0},
        {"video alone", QString(), 0, true, std::nullopt, std::nullopt, true, {}, 2},
        {"audience filtered", QStringLiteral("x"), 0, false, std::nullopt,
         QList<UserID>{me(), UserID::random(), carol, carol}, true, {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        session().calls.clear();
        model->setBanner(std::nullopt);
        const bool published = runTask(moments().publishMoment(c.text, files(c.images),
                                                               c.video ? std::optional<QUrl>(file("v.mp4")) : std::nullopt,
                                                               c.link, c.audience));
        EXPECT_EQ(published, c.published);
        EXPECT_EQ(bannerText(), c.banner);
        EXPECT_FALSE(moments().momentForegroundPublishing());
        EXPECT_FALSE(moments().momentsProgress());
        // A refused publication must not touch the session at all: no key is sent and no refresh
        // follows.
        if (!c.published) {
            EXPECT_TRUE(session().calls.isEmpty());
            continue;
        }
        ASSERT_GE(session().calls.size(), 2);
        // The key goes to the readers before the post is published. The first number is the reader
        // count, so the default audience gives "sendKey 2 0" and the filtered one "sendKey 1 0".
        EXPECT_EQ(session().calls[0], QStringLiteral("sendKey %1 0").arg(c.readers));
        EXPECT_TRUE(session().calls[1].startsWith(QStringLiteral("publish")));
        EXPECT_TRUE(session().calls[1].endsWith(QStringLiteral("days=180")));
        EXPECT_EQ(session().lastAudience.size(), c.readers);
        // Empty text is sent as no text, which is what posts made of just a link, images or a
        // video rely on.
        EXPECT_EQ(session().lastText, c.text.isEmpty() ? std::nullopt : std::optional<QString>(c.text));
        // The feed is refreshed afterwards.
        EXPECT_TRUE(session().calls.contains(QStringLiteral("timeline 0 20 1")));
    }
    Q_UNUSED(dave);
}

TEST_F(MomentInteractionsTest, PublishingShowsProgressRefusesASecondCallAndReportsFailures)
{
    contact(QStringLiteral("carol"));
    session().progressReports = {{0.0, QString::fromUtf8("正在上传第 1 张…")}, {0.85, QString::fromUtf8("正在发布…")}};
    // Holding the publish call keeps the first publication in flight, so its progress and a second
    // attempt can be observed in between.
    session().hold(QStringLiteral("publish"));
    QList<std::optional<std::pair<double, QString>>> seen;
    QObject::connect(&moments(), &MomentsModel::momentsProgressChanged, [&] { seen.append(moments().momentsProgress()); });
    auto done = std::make_shared<bool>(false);
    auto run = [](MomentsModel& m, QList<QUrl> images, std::shared_ptr<bool> finished) -> QCoro::Task<void> {
        const QCoro::Task<bool> publishing =
            m.publishMoment(QStringLiteral("x"), images, std::nullopt, std::nullopt, std::nullopt);
        co_await publishing;
        *finished = true;
    };
    run(moments(), files(1), done);
    // Two change signals together with a progress value mean that both scripted reports have
    // arrived and the publication has not finished yet.
    ASSERT_TRUE(waitUntil([&] { return moments().momentsProgress().has_value() && seen.size() == 2; }));
    EXPECT_EQ(moments().momentsProgress()->second, QString::fromUtf8("正在发布…"));
    // The second call is refused without a banner and leaves the running publication alone.
    EXPECT_FALSE(runTask(moments().publishMoment(QStringLiteral("again"), {}, std::nullopt, std::nullopt, std::nullopt)));
    EXPECT_FALSE(model->banner());
    session().release(QStringLiteral("publish"));
    ASSERT_TRUE(waitUntil([&] { return *done; }));
    EXPECT_FALSE(moments().momentsProgress());

    // A failure clears the progress, shows the generic banner and logs the cause; a late report
    // of the failed publication does not bring the progress back.
    session().failures.insert(QStringLiteral("publish"), std::make_exception_ptr(std::runtime_error("413")));
    LogCapture log;
    EXPECT_FALSE(runTask(moments().publishMoment(QStringLiteral("x"), files(1), std::nullopt, std::nullopt, std::nullopt)));
    // Lets queued progress reports arrive before the check. Without this turn of the event loop,
    // the progress could look cleared simply because a late report had not been delivered yet.
    runTask(yieldToEventLoop());
    EXPECT_FALSE(moments().momentsProgress());
    EXPECT_EQ(bannerText(), QString::fromUtf8("发表失败，请稍后重试"));
    const QStringList lines = log.lines();
    EXPECT_TRUE(std::any_of(lines.cbegin(), lines.cend(),
                            [](const QString& l) { return l.startsWith(QString::fromUtf8("发表朋友圈失败：")); }));
    // An invalid link card fails the same way, before anything is sent.
    session().calls.clear();
    // The ftp link is turned down before the key is sent, so the call list stays empty and the
    // publish failure set above plays no part.
    const MomentLinkPayload ftp{QStringLiteral("ftp://example.org"), std::nullopt, std::nullopt, std::nullopt};
    EXPECT_FALSE(runTask(moments().publishMoment(QString(), {}, std::nullopt, ftp, std::nullopt)));
    EXPECT_TRUE(session().calls.isEmpty());
    EXPECT_EQ(bannerText(), QString::fromUtf8("发表失败，请稍后重试"));
}

TEST_F(MomentInteractionsTest, RotationSendsTheNewKeyToEveryContactButTheExcluded)
{
    runTask(moments().rotateMomentsEpoch());
    // Without contacts the new epoch is still made, and the key is still sent, to zero recipients.
    // Rotation comes first, since the key to hand out is the new one.
    EXPECT_EQ(session().calls, (QStringList{QString::fromUtf8("rotate 删除了好友"), QStringLiteral("sendKey 0 0")}));
    EXPECT_FALSE(model->banner());

    const UserID carol = contact(QStringLiteral("carol"));
    const UserID removed = contact(QStringLiteral("dave"));
    session().calls.clear();
    // Both contacts are stored, so dave is missing from the recipients just because he is in the
    // excluded list.
    runTask(moments().rotateMomentsEpoch({removed}));
    EXPECT_EQ(session().lastKeyRecipients, QList<UserID>{carol});

    session().failures.insert(QStringLiteral("sendKey"), std::make_exception_ptr(std::runtime_error("x")));
    runTask(moments().rotateMomentsEpoch());
    ASSERT_TRUE(model->banner());
    // A failed rotation is raised as danger, where failed likes, comments and deletions are
    // warnings. The text is checked by its start because the cause follows it.
    EXPECT_EQ(model->banner()->kind, AppBanner::Kind::danger);
    EXPECT_TRUE(bannerText().startsWith(QString::fromUtf8("纪元轮换失败：")));
}

TEST_F(MomentInteractionsTest, RemovingAFriendRotatesTheEpochWithoutThem)
{
    const UserID carol = contact(QStringLiteral("carol"));
    const UserID dave = contact(QStringLiteral("dave"));
    session().calls.clear();
    // The test itself does not take dave out of the contacts, so leaving him out of the new key is
    // up to friendRemoved. One recipient, carol, remains of the two.
    runTask(model->friendRemoved(dave));
    EXPECT_EQ(session().calls, (QStringList{QString::fromUtf8("rotate 删除了好友"), QStringLiteral("sendKey 1 0")}));
    EXPECT_EQ(session().lastKeyRecipients, QList<UserID>{carol});
    EXPECT_FALSE(model->banner());
}

TEST_F(MomentInteractionsTest, AMediaRetryRebuildsTheItemsEitherWay)
{
    const BlobID blob = BlobID::random();
    // Success has to come first, because the failure inserted in the second round stays in place.
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails);
        model->setBanner(std::nullopt);
        if (fails)
            session().failures.insert(QStringLiteral("image"), std::make_exception_ptr(std::runtime_error("gone")));
        // Stored after the last rebuild: only a rebuild brings it into the items.
        const MomentPostRecord p = post(me(), fails ? 2 : 1);
        runTask(moments().retryMomentMedia(blob.hex()));
        // The calls are not cleared between rounds, so the latest one is compared.
        EXPECT_EQ(session().calls.last(), QStringLiteral("image ") + blob.hex());
        EXPECT_EQ(bannerText(), fails ? QString::fromUtf8("媒体暂不可用，请稍后重试") : QString());
        EXPECT_TRUE(item(p.postID));
    }
}

} // namespace
} // namespace tessarin::test

/*
 * Tests the composer flow from a filled draft to the model and back, and the rules that turn an
 * audience selection into user IDs. The flow tests fill a draft through the fixture, start a
 * publish or a title read, and then look at the calls the fake session recorded and at what is
 * left of the draft. Failures, progress reports and holds are set on the session before the
 * publish starts, because they decide how that publish runs. The audience test needs no flow and
 * calls the selection directly.
 */
#include "tests/moments/ComposerFlowFixture.h"

#include "Tessarin/Moments/Composer/MomentDialogButton.h"

#include <QAbstractButton>
#include <QLabel>
#include <QProgressBar>
#include <QScrollArea>

namespace tessarin::test {

namespace {

class ComposerPublishingTest : public ComposerFlowFixture {};

TEST_F(ComposerPublishingTest, APublishHandsTheDraftToTheModelAndResetsIt)
{
    // Carol and dave are the two contacts behind readers=2 in the first case.
    const UserID carol = contact(QStringLiteral("carol"));
    contact(QStringLiteral("dave"));
    struct Case {
        const char* name;
        MomentAudienceMode mode;
        QString linkURL;
        QString linkTitle;
        // The number of readers expected in the recorded call: both contacts for everyone, 0 for
        // only me.
        int readers;
        std::optional<MomentLinkPayload> link;
    };
    // A blank address means no link, so the title typed beside it is dropped. A real address is
    // trimmed, and with no title typed the link takes its host, example.org, as title.
    const std::vector<Case> cases{
        {"everyone, title without a link", MomentAudienceMode::everyone, QStringLiteral("  "), QStringLiteral("Kept?"), 2,
         std::nullopt},
        {"only me, link titled by its host", MomentAudienceMode::onlyMe, QStringLiteral(" https://example.org/a "), {}, 0,
         MomentLinkPayload{QStringLiteral("https://example.org/a"), QStringLiteral("example.org"), std::nullopt,
                           std::nullopt}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        session().calls.clear();
        composeWith(2);
        // Read before the publish, because afterwards the draft has been reset and the test still
        // needs the path to see that the folder is gone.
        const QString folder = *flow->imageDraftFolder();
        flow->setDraft(QStringLiteral(" words "));
        flow->setLinkDraftURL(c.linkURL);
        flow->setLinkDraftTitle(c.linkTitle);
        // Carol is listed in both cases, yet neither mode looks at the list: everyone still
        // reaches 2 readers and only me 0.
        flow->confirmAudience(MomentAudienceSelection{c.mode, {carol}, {}});
        ASSERT_TRUE(flow->composer()->publishButton()->isEnabled());
        flow->composer()->publishButton()->click();
        // The flow counts as publishing as soon as the click returns; the end comes later and has
        // to be waited for.
        EXPECT_TRUE(flow->publishing());
        EXPECT_EQ(flow->composer()->publishButton()->text(), text("正在发表…"));
        ASSERT_TRUE(waitUntil([&] { return !flow->publishing(); }));
        EXPECT_TRUE(session().calls.contains(QStringLiteral("publish text images=2 video=0 readers=%1 days=180").arg(c.readers)));
        // The words go out with their outer spaces, unlike the link address, which is trimmed.
        EXPECT_EQ(session().lastText, QStringLiteral(" words "));
        EXPECT_EQ(session().lastLink, c.link);
        // The draft is gone, folder and all, and the sheet is closed.
        EXPECT_FALSE(flow->composing());
        EXPECT_FALSE(flow->sheet());
        EXPECT_TRUE(flow->draft().isEmpty());
        EXPECT_TRUE(flow->pickedImages().isEmpty());
        EXPECT_TRUE(flow->linkDraftURL().isEmpty());
        // Telling only in the second case, where the mode was onlyMe before the publish.
        EXPECT_EQ(flow->audience().mode, MomentAudienceMode::everyone);
        EXPECT_FALSE(QFileInfo::exists(folder));
    }
}

TEST_F(ComposerPublishingTest, AFailedPublishShowsTheBannerTextAndKeepsTheDraft)
{
    composeWith(1);
    flow->setDraft(QStringLiteral("hello"));
    // The exception's own text must not reach the user: the banner below shows a fixed sentence
    // instead of 413.
    session().failures.insert(QStringLiteral("publish"), std::make_exception_ptr(std::runtime_error("413")));
    runTask(flow->publishDraft());
    EXPECT_FALSE(flow->publishing());
    EXPECT_TRUE(flow->composing());
    EXPECT_EQ(errorLine(), text("发表失败，请稍后重试"));
    EXPECT_EQ(flow->composer()->errorLabel()->text(), text("发表失败，请稍后重试"));
    EXPECT_TRUE(flow->composer()->errorLabel()->isVisibleTo(flow->composer()));
    EXPECT_EQ(flow->draft(), QStringLiteral("hello"));
    ASSERT_EQ(flow->pickedImages().size(), 1);
    // The copied picture stays on disk as well as in the list, so the same draft can be published
    // again.
    EXPECT_TRUE(QFileInfo::exists(flow->pickedImages().first().toLocalFile()));
    EXPECT_TRUE(flow->composer()->publishButton()->isEnabled());

    // An invalid link stops before the model with the card's own text.
    session().calls.clear();
    flow->setLinkDraftURL(QStringLiteral("https://user:pw@example.org"));
    runTask(flow->publishDraft());
    EXPECT_TRUE(session().calls.isEmpty());
    // The link message replaces the failure text left by the first attempt.
    EXPECT_EQ(errorLine(), text("请输入有效的 HTTP 或 HTTPS 链接，且不要包含用户名或密码。"));
}

TEST_F(ComposerPublishingTest, WhilePublishingTheSheetIsLockedAndShowsTheModelsProgress)
{
    composeWith(1);
    // The bar counts in thousandths, so a fraction of 0.4 shows as the value 400 awaited below.
    session().progressReports = {{0.4, text("正在上传第 1 张…")}};
    // Set before the publish starts, so that it stays in flight until the release and the locked
    // sheet can be looked at.
    session().hold(QStringLiteral("publish"));
    auto publishing = flow->publishDraft();
    ASSERT_TRUE(waitUntil([&] { return flow->composer()->progressBar()->value() == 400; }));
    MomentComposer* composer = flow->composer();
    EXPECT_TRUE(composer->progressBar()->isVisibleTo(composer));
    EXPECT_FALSE(composer->form()->isEnabled());
    EXPECT_FALSE(composer->cancelButton()->isEnabled());
    EXPECT_FALSE(composer->publishButton()->isEnabled());
    // Nothing else starts meanwhile, and closing waits for the publish.
    runTask(flow->importImages(images(1, QStringLiteral("late"))));
    flow->cancelComposer();
    // Cancelling now does not even ask whether to discard the draft, and the late picture was not
    // added: the count stays at 1.
    EXPECT_FALSE(flow->discardDraftAsked());
    EXPECT_EQ(flow->pickedImages().size(), 1);
    session().release(QStringLiteral("publish"));
    runTask(std::move(publishing));
    EXPECT_FALSE(flow->composing());
}

TEST_F(ComposerPublishingTest, ATitleReadIsAppliedOnlyToTheAddressItWasAskedFor)
{
    const QString address = QStringLiteral("https://example.org/page");
    struct Case {
        const char* name;
        // Runs between the start of the read and its answer, to change the draft while the read is
        // in flight.
        std::function<void()> meanwhile;
        bool failed;
        std::optional<QString> title;
        QString expectedTitle;
        std::optional<QString> status;
    };
    // An answer is trimmed and cut to 512 characters, and it fills the title only if that is still
    // empty. A blank answer counts as a failure. After a change of address the late answer leaves
    // neither a title nor a status.
    const std::vector<Case> cases{
        {"read", {}, false, QStringLiteral("  Page  "), QStringLiteral("Page"), text("已读取网页标题")},
        {"cut to 512", {}, false, QString(600, QLatin1Char('t')), QString(512, QLatin1Char('t')), text("已读取网页标题")},
        {"typed meanwhile", [this] { flow->setLinkDraftTitle(QStringLiteral("mine")); }, false, QStringLiteral("Page"),
         QStringLiteral("mine"), text("标题已读取，已保留你手动编辑的内容")},
        {"blank title", {}, false, QStringLiteral("   "), QString(), text("未能读取标题，可继续手动填写")},
        {"failed", {}, true, std::nullopt, QString(), text("未能读取标题，可继续手动填写")},
        {"address changed", [&] { flow->setLinkDraftURL(address + QStringLiteral("x")); }, false,
         QStringLiteral("Page"), QString(), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts the address back after the case that changed it; the title is emptied too, since a
        // title already there would be kept over the answer.
        flow->setLinkDraftURL(address);
        flow->setLinkDraftTitle(QString());
        flow->fetchLinkTitle();
        ASSERT_TRUE(flow->fetchingLinkTitle());
        EXPECT_EQ(titleReads.last(), QUrl(address));
        // A second read is refused while one runs.
        const qsizetype reads = titleReads.size();
        flow->fetchLinkTitle();
        EXPECT_EQ(titleReads.size(), reads);
        if (c.meanwhile)
            c.meanwhile();
        // Called even when the address has changed, as a read that finishes after its cancellation
        // would do.
        pendingTitle(c.failed, c.title);
        EXPECT_EQ(flow->linkDraftTitle(), c.expectedTitle);
        EXPECT_EQ(flow->linkTitleStatus(), c.status);
        EXPECT_FALSE(flow->fetchingLinkTitle());
    }
    // A change of the address cancels the read in flight; an invalid address starts none.
    flow->setLinkDraftURL(address);
    flow->fetchLinkTitle();
    // Serves both checks: it differs from the address being read, and without a scheme it is not
    // valid itself.
    flow->setLinkDraftURL(QStringLiteral("example.org"));
    EXPECT_TRUE(lastRead->cancelled);
    const qsizetype reads = titleReads.size();
    flow->fetchLinkTitle();
    EXPECT_EQ(titleReads.size(), reads);
    EXPECT_FALSE(flow->linkTitleStatus());
}

// Everyone gives no list at all, while only me gives an empty one; a caller that mixed the two up
// would show a private moment to everybody.
TEST(ComposerAudienceTest, TheSelectionResolvesAgainstTheFriendsInTheirOrder)
{
    const UserID a = UserID::random();
    const UserID b = UserID::random();
    // Listed in the selection but not among the friends, so it must not turn up in a result.
    const UserID gone = UserID::random();
    const QList<UserID> friends{a, b};
    struct Case {
        MomentAudienceMode mode;
        std::optional<QList<UserID>> expected;
    };
    const std::vector<Case> cases{
        {MomentAudienceMode::everyone, std::nullopt},
        {MomentAudienceMode::onlyMe, QList<UserID>{}},
        {MomentAudienceMode::included, QList<UserID>{b}},
        {MomentAudienceMode::excluded, QList<UserID>{a}},
    };
    for (const Case& c : cases) {
        // Both lists hold the same IDs, so only the mode decides: of the friends a and b, included
        // keeps b and excluded keeps a.
        const MomentAudienceSelection selection{c.mode, {b, gone}, {b, gone}};
        EXPECT_EQ(selection.audienceUserIDs(friends), c.expected) << int(c.mode);
    }
}

} // namespace

} // namespace tessarin::test

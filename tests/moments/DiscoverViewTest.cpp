/*
 * Drives the discover page and its moments feed over a model built by the shared fixture, and
 * checks both directions: stored records turn up as cells, and clicks, typing and controller calls
 * turn up as lines in the session's call log or as changed model state. A typical test stores its
 * records, calls makeDiscover, then waits for the cell it needs, since showing the page starts a
 * refresh that ends later. The page reads the section state by pointer, so a test can change the
 * state and ask the page to refresh. Teardown destroys the page before the model it was built on.
 */
#include "Tessarin/App/AppFeatureSections.h"
#include "Tessarin/Design/AppearanceSwitch.h"
#include "Tessarin/Design/CompactBackButton.h"
#include "Tessarin/Design/SectionState.h"
#include "Tessarin/Editor/MessageEditor.h"
#include "Tessarin/Media/LocalImageThumbnailLoader.h"
#include "Tessarin/Moments/Composer/MomentComposerFlow.h"
#include "Tessarin/Moments/DiscoverMomentsRow.h"
#include "Tessarin/Moments/DiscoverView.h"
#include "Tessarin/Moments/MacMomentInteractionState.h"
#include "Tessarin/Moments/MomentActivityList.h"
#include "Tessarin/Moments/MomentActivityPopover.h"
#include "Tessarin/Moments/MomentCell.h"
#include "Tessarin/Moments/MomentCellController.h"
#include "Tessarin/Moments/MomentCellLayout.h"
#include "Tessarin/Moments/MomentCommentBar.h"
#include "Tessarin/Moments/MomentDetailView.h"
#include "Tessarin/Moments/MomentsFeedList.h"
#include "Tessarin/Moments/MomentsView.h"
#include "Tessarin/Shell/NavigationRail.h"
#include "Tessarin/Shell/RootView.h"
#include "tests/model/MomentsFixture.h"

#include "TessarinKit/API/APIError.h"
#include "tests/support/AppearanceRestore.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QMessageBox>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QToolButton>

#include <functional>

namespace tessarin::test {
namespace {

// Keeps what the page borrows, the thumbnail loader and the section state, as members declared
// before the page itself. C++ destroys members in reverse order, so both would outlive the page
// even without the explicit reset in TearDown.
class DiscoverViewTest : public MomentsFixture {
protected:
    LocalImageThumbnailLoader thumbnails; // first: it ends after the screens that wait for it
    void TearDown() override
    {
        // The page was handed raw pointers to the model, so it goes while the model is still
        // there. In tests that never made a page this does nothing. The wait that follows is an
        // EXPECT on purpose: an ASSERT would return on a timeout and skip the fixture's own
        // teardown.
        discover.reset();
        // The refresh a shown page started runs on in the model and its fake engine: it ends first.
        EXPECT_TRUE(waitUntil([&] { return !moments().momentsLoading(); }));
        MomentsFixture::TearDown();
    }
    // Shows a page over whatever the test has stored so far. Calling it a second time replaces the
    // page in `discover`, and the old one is destroyed unless the test has moved it out first.
    void makeDiscover()
    {
        // The state goes in by address, so later writes to it reach this page once refresh() is
        // called on it.
        discover = std::make_unique<DiscoverView>(model.get(), &state, nullptr, &thumbnails, nullptr);
        discover->resize(1000, 700);
        discover->show();
    }
    // Null until the feed has loaded the post, so tests wait on this before they use the result.
    // The list finds its cells by the hex form of the id.
    MomentCell* cell(const PostID& postID) { return discover->feed()->list()->cell(postID.hex()); }
    // Waits for a line that matches in full, arguments included. It looks through the entire log
    // and not just its end, so a line left by an earlier step satisfies it too; where repeats
    // matter, count the lines instead.
    bool called(const QString& line)
    {
        return waitUntil([&] { return session().calls.contains(line); });
    }

    // Default values unless a test changes them; the compact test sets its flag before the page is
    // made.
    SectionState state;
    std::unique_ptr<DiscoverView> discover;
};

TEST_F(DiscoverViewTest, TheFeedShowsTheModelsPostsAndALikeReachesTheModel)
{
    // The two times are milliseconds, one second apart, so the order expected below has one
    // answer: the post at 2,000 comes before the one at 1,000.
    const UserID friendID = contact(QStringLiteral("wang"));
    const MomentPostRecord older = post(friendID, 1'000);
    const MomentPostRecord newer = post(me(), 2'000);
    makeDiscover();
    // Coming on screen refreshes the feed through the model.
    ASSERT_TRUE(waitUntil([&] { return session().calls.size() > 0 && session().calls.first().startsWith(QStringLiteral("timeline")); }));
    // The logged timeline call says that the request went out, not that its result is shown, so
    // the list gets a wait of its own.
    ASSERT_TRUE(waitUntil([&] { return discover->feed()->list()->postIDs().size() == 2; }));
    EXPECT_EQ(discover->feed()->list()->postIDs(), (QStringList{newer.postID.hex(), older.postID.hex()}));

    MomentCell* friendPost = cell(older.postID);
    ASSERT_TRUE(friendPost);
    // Opens the cell's action menu, which records the post as openPostID. The like is then sent
    // from the open menu, and the last check expects that to have closed it again.
    friendPost->controller()->toggleActions();
    friendPost->controller()->like();
    EXPECT_TRUE(called(QStringLiteral("like %1 1").arg(older.postID.hex())));
    EXPECT_FALSE(discover->feed()->interaction().openPostID);
}

TEST_F(DiscoverViewTest, ACommentTypedUnderAPostReachesTheModelAndAFailureKeepsTheDraft)
{
    const UserID friendID = contact(QStringLiteral("wang"));
    const MomentPostRecord friends = post(friendID, 1'000);
    makeDiscover();
    ASSERT_TRUE(waitUntil([&] { return cell(friends.postID) != nullptr; }));
    MomentsFeedList* list = discover->feed()->list();
    // The key under which the interaction state files both the draft and the failure of this
    // comment. The same value serves for the successful send and the failed one.
    const MacMomentCommentTarget target{friends.postID.hex(), std::nullopt};
    // Looks the cell up anew on each call instead of keeping a pointer across the reloads a sent
    // comment may cause. An ASSERT that fails in here leaves the lambda, not the test, so the test
    // body goes on to its own checks.
    const auto type = [&](const QString& text) {
        cell(friends.postID)->controller()->startComment(nullptr);
        ASSERT_TRUE(list->commentBar() && list->commentBar()->isVisible());
        MessageEditor* editor = list->commentBar()->editor();
        // Empties the editor first, so that what is sent is exactly `text`, whatever draft the bar
        // opened with.
        editor->selectAll();
        QTest::keyClick(editor, Qt::Key_Delete);
        QTest::keyClicks(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);
    };

    type(QStringLiteral("nice"));
    ASSERT_TRUE(called(QStringLiteral("comment %1 [nice] ").arg(friends.postID.hex())));
    // The call is logged when the comment goes out; its input is settled when nothing is left in
    // `sending`. Checking the closed input before that could look at a comment still on its way.
    ASSERT_TRUE(waitUntil([&] { return discover->feed()->interaction().sending.isEmpty(); }));
    EXPECT_FALSE(discover->feed()->interaction().commentTarget) << "a sent comment closes its input";
    EXPECT_FALSE(discover->feed()->interaction().drafts.contains(target));

    // Filed under the first word of the log line, this makes the next comment call end in an HTTP
    // 500 error.
    session().failures.insert(QStringLiteral("comment"),
                              std::make_exception_ptr(APIClient::APIError::http(500, QStringLiteral("boom"), {})));
    // The blanks at both ends are deliberate: the draft and the bar's text must come back with
    // them, so a trimmed copy in either place fails the checks below.
    type(QStringLiteral(" again "));
    ASSERT_TRUE(waitUntil([&] { return discover->feed()->interaction().failures.contains(target); }));
    // The message shown is the app's own sentence; the server's "boom" does not reach the user.
    EXPECT_EQ(discover->feed()->interaction().failures.value(target), QString::fromUtf8("评论发送失败，请重试"));
    EXPECT_EQ(discover->feed()->interaction().drafts.value(target), QStringLiteral(" again "));
    ASSERT_TRUE(list->commentBar() && list->commentBar()->isVisible());
    EXPECT_TRUE(list->commentBar()->errorLabel()->isVisible());
    EXPECT_EQ(list->commentBar()->errorLabel()->text(), QString::fromUtf8("评论发送失败，请重试"));
    EXPECT_EQ(list->commentBar()->text(), QStringLiteral(" again "));
}

TEST_F(DiscoverViewTest, TheFeedOffersNoDeletionButItsDeleteActionReachesTheModel)
{
    const MomentPostRecord own = post(me(), 2'000);
    makeDiscover();
    ASSERT_TRUE(waitUntil([&] { return cell(own.postID) != nullptr; }));
    // Taken after the wait and used up to the deletion. Once the post has left the feed, this
    // pointer should not be used again.
    MomentCell* ownPost = cell(own.postID);
    EXPECT_FALSE(ownPost->showsDeleteControl()) << "owners delete from their own moments, not the feed";

    // The page's deletion callback is wired to the model all the same.
    session().effects.insert(QStringLiteral("deletePost"), [&] { store().removeMomentPost(own.postID); });
    // The feed leaves the owner's deletion off, so the test turns it on for this one cell and then
    // goes through the cell's controller. The effect registered above removes the post from the
    // store as part of the fake call.
    ownPost->setAllowsOwnerDeletion(true);
    ownPost->controller()->deletePost();
    EXPECT_TRUE(called(QStringLiteral("deletePost ") + own.postID.hex()));
    // The log line alone would pass with a feed that still shows the post. The emptied list shows
    // that the store's change has come back to the page.
    EXPECT_TRUE(waitUntil([&] { return discover->feed()->list()->postIDs().isEmpty(); }));
}

TEST_F(DiscoverViewTest, TheActivityButtonOpensThePopoverWhoseChoiceIsLocatedInTheFeed)
{
    const UserID carol = contact(QStringLiteral("carol"));
    const MomentPostRecord own = post(me(), clock->nowMillis());
    // One millisecond after the post, so the comment is later than what it comments on.
    comment(own.postID, carol, clock->nowMillis() + 1);
    // Run to its end before the page exists, so the count of one is settled and the button can
    // show its unread name from the start.
    runTask(moments().reloadMomentActivity());
    ASSERT_EQ(model->momentActivityUnreadCount(), 1);
    makeDiscover();
    ASSERT_TRUE(waitUntil([&] { return cell(own.postID) != nullptr; }));
    MomentsView* feed = discover->feed();
    EXPECT_EQ(feed->activityButton()->accessibleName(), QString::fromUtf8("全部互动消息，有未读"));
    EXPECT_EQ(feed->activityButton()->toolTip(), QString::fromUtf8("全部互动消息"));

    // The popover is made by this click; its pointer is checked before it is used.
    feed->activityButton()->click();
    ASSERT_TRUE(feed->activityPopover());
    EXPECT_TRUE(feed->activityPopover()->isVisible());
    // Being shown marks everything read, which takes the dot away.
    ASSERT_TRUE(waitUntil([&] { return model->momentActivityUnreadCount() == 0; }));
    // The unread suffix is gone from the name. Its tooltip had no such suffix even while the
    // notice was unread.
    EXPECT_EQ(feed->activityButton()->accessibleName(), QString::fromUtf8("全部互动消息"));

    ASSERT_EQ(feed->activityPopover()->list()->rows().size(), 1u);
    // Emits the list's signal directly, so this test does not depend on where the row is drawn;
    // the popover's own tests click a real row.
    emit feed->activityPopover()->list()->selected(own.postID);
    // Either outcome counts as closed: the popover may be gone already or merely hidden. There is
    // no wait here, so it has to have happened by the time the signal returns.
    EXPECT_TRUE(!feed->activityPopover() || !feed->activityPopover()->isVisible()) << "closed before the post is located";
    // Locating the post goes on after the choice. The button is checked once that has ended, when
    // it must be usable again.
    ASSERT_TRUE(waitUntil([&] { return !discover->locatingActivity(); }));
    EXPECT_TRUE(feed->activityButton()->isEnabled());
}

// The bell's dot and the moments row's reminder go by the count the moments preferences choose,
// and follow it when the counts arrive after the activity list and when a preference changes; so
// does the rail's dot.
TEST_F(DiscoverViewTest, TheBellAndTheMomentsRowGoByTheBadgeCount)
{
    const UserID carol = contact(QStringLiteral("carol"));
    const UserID wang = contact(QStringLiteral("wang"));
    const MomentPostRecord own = post(me(), clock->nowMillis());
    const MomentPostRecord friends = post(wang, clock->nowMillis());
    // Our like ties us to wang's post. That is what makes carol's later comment there count as an
    // interaction although the post is not ours.
    like(friends.postID, me(), clock->nowMillis());
    makeDiscover();
    // Built on the same model but apart from the page, so its dot can follow the counts through
    // the model alone.
    NavigationRail rail(model.get(), nullptr, nullptr, {});
    // Waits for the refresh as well as for the cell, so that no late reload changes the counts
    // between the checks below.
    ASSERT_TRUE(waitUntil([&] { return cell(own.postID) != nullptr && !moments().momentsLoading(); }));
    EXPECT_EQ(discover->momentsRow()->toolTip(), QString::fromUtf8("刷新朋友圈并回到最新动态"));
    // The dots are read through their accessibility texts: the rail adds a description to its
    // button, the bell a suffix to its name.
    const auto railDot = [&] { return !rail.sectionButton(RootSection::discover)->accessibleDescription().isEmpty(); };
    const auto dot = [&] {
        return discover->feed()->activityButton()->accessibleName() == QString::fromUtf8("全部互动消息，有未读");
    };
    // Wang's post is news too: the row names whoever is newest.
    const auto reminder = [&] { return discover->momentsRow()->reminder() == carol; };
    // Our own post and our own like are no interactions, so both start without a mark.
    ASSERT_FALSE(dot());
    ASSERT_FALSE(reminder());

    // On a friend's post we liked: counted, but not direct.
    clock->advance(std::chrono::seconds(5));
    // Five seconds after wang's post, carol is the newest, and the reminder can name her and not
    // him.
    comment(friends.postID, carol, clock->nowMillis());
    runTask(moments().reloadMomentActivity());
    ASSERT_EQ(model->momentActivityUnreadCount(), 1);
    // One interaction in total and none of them direct: this gap between the two counts is what
    // the cases below tell apart.
    ASSERT_EQ(model->momentActivityDirectUnreadCount(), 0);

    // `shown` is expected of the bell and of the moments row alike; the rail has its own column
    // because a new post is enough to mark it.
    struct Case {
        const char* name;
        bool reminders;
        bool onlyDirect;
        bool shown;
        bool railShown; // wang's post is news whenever reminders are on
    };
    // The order matters, since each case starts from the preferences the one before it left. With
    // direct ones only, the count goes from 1 to 0: bell and row lose their mark while the rail
    // keeps its dot for wang's post. The last case repeats the first to show that the mark comes
    // back without a new interaction.
    const Case cases[] = {
        {"every interaction", true, false, true, true},
        {"reminders off", false, false, false, false},
        {"direct ones only", true, true, false, true},
        {"every interaction again", true, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Read before the new values are stored, because applyPreferences is given the old ones to
        // go with what the preferences now hold.
        const ModelPreferences old = preferences->values();
        ModelPreferences values = old;
        values.momentsReminders = c.reminders;
        values.momentsOnlyDirectInteractions = c.onlyDirect;
        preferences->setValues(values);
        runTask(model->applyPreferences(old));
        EXPECT_EQ(dot(), c.shown);
        EXPECT_EQ(reminder(), c.shown);
        EXPECT_EQ(railDot(), c.railShown);
    }

    // A direct one with direct interactions only chosen.
    const ModelPreferences old = preferences->values();
    // Starts from the last case, so reminders are on and just the direct choice changes. The
    // direct count is still 0, hence no dot before the next comment.
    ModelPreferences values = old;
    values.momentsOnlyDirectInteractions = true;
    preferences->setValues(values);
    runTask(model->applyPreferences(old));
    ASSERT_FALSE(dot());
    clock->advance(std::chrono::seconds(5));
    // On our own post, so it is direct: the dot appears under the narrower choice that hid the
    // earlier comment.
    comment(own.postID, carol, clock->nowMillis());
    runTask(moments().reloadMomentActivity());
    EXPECT_TRUE(dot());
    EXPECT_TRUE(reminder());
}

TEST_F(DiscoverViewTest, ALocatedActivityIsReadOnlyOnceItsPostIsOnScreen)
{
    const UserID carol = contact(QStringLiteral("carol"));
    const MomentPostRecord own = post(me(), clock->nowMillis());
    comment(own.postID, carol, clock->nowMillis() + 1);
    runTask(moments().reloadMomentActivity());
    makeDiscover();
    ASSERT_TRUE(waitUntil([&] { return cell(own.postID) != nullptr; }));
    MomentsView* feed = discover->feed();

    // Located while the page is away: the post is not in view, so its notice stays unread.
    discover->hide();
    // Starts the search for the post without going through the popover, so nothing but the post's
    // coming into view can mark the notice read.
    discover->openActivity(own.postID);
    ASSERT_TRUE(waitUntil([&] { return !discover->locatingActivity(); }));
    // With the page hidden, the request to scroll is kept and not carried out; its post id says
    // where the feed will go when it is shown.
    ASSERT_TRUE(feed->activityScrollRequest());
    EXPECT_EQ(feed->activityScrollRequest()->postID, own.postID.hex());
    EXPECT_EQ(model->momentActivityUnreadCount(), 1);

    discover->show();
    // Showing the page carries out the waiting request, and that reports the notice as read. The
    // request must be gone afterwards, or the next showing would report it again.
    ASSERT_TRUE(waitUntil([&] { return model->momentActivityUnreadCount() == 0; }));
    EXPECT_FALSE(feed->activityScrollRequest()) << "reported once";

    // A refresh to the top drops a request that has not come on screen yet.
    comment(own.postID, carol, clock->nowMillis() + 2);
    runTask(moments().reloadMomentActivity());
    // Brings about the same waiting request as above, this time for a second, newer comment.
    discover->hide();
    discover->openActivity(own.postID);
    ASSERT_TRUE(waitUntil([&] { return !discover->locatingActivity(); }));
    ASSERT_TRUE(feed->activityScrollRequest());
    // Takes effect at once, so there is no wait: a request left behind would pull the feed away
    // from the top it has just been sent to.
    feed->refreshToTop();
    EXPECT_FALSE(feed->activityScrollRequest());
}

TEST_F(DiscoverViewTest, TheDetailSheetShowsTheFeedsPostAStoredCopyOrANotice)
{
    const UserID friendID = contact(QStringLiteral("wang"));
    const MomentPostRecord shown = post(friendID, 1'000);
    makeDiscover();
    ASSERT_TRUE(waitUntil([&] { return cell(shown.postID) != nullptr; }));
    MomentCell* feedCell = cell(shown.postID);
    // Layouts are worked out for a given width, and click() takes a point together with the width
    // it was measured at. Both calls must use the same number, here 600, or the point may fall on
    // something else.
    const MomentCellLayout layout = feedCell->layout(600);
    ASSERT_TRUE(layout.detailButton);
    // Goes through the cell's own hit test and so covers the way from the link to the sheet; the
    // openings below call openDetail directly.
    feedCell->click(layout.detailButton->center(), 600);
    ASSERT_TRUE(discover->detail());
    // No wait is needed here: the feed already holds the post, so the sheet has it as soon as it
    // opens.
    EXPECT_EQ(discover->detail()->shownState(), QStringLiteral("post"));
    // The sheet has a list and a cell of its own for the same post. The two checks that follow are
    // about that cell and not the feed's.
    MomentCell* detailCell = discover->detail()->list()->cell(shown.postID.hex());
    ASSERT_TRUE(detailCell);
    EXPECT_FALSE(detailCell->layout(600).detailButton) << "no detail link on the detail page";
    EXPECT_FALSE(detailCell->showsDeleteControl());

    // A post the feed does not hold is read from the store; one that is not stored shows a notice.
    const MomentPostRecord stored = post(friendID, 500);
    // Stored after the feed had loaded, so the feed does not hold it and the sheet has to look
    // further.
    discover->openDetail(stored.postID.hex());
    ASSERT_TRUE(waitUntil([&] { return discover->detail()->shownState() == QStringLiteral("post"); }));
    // A random id belongs to no stored post. The sheet stays open and changes its state to the
    // notice.
    discover->openDetail(PostID::random().hex());
    ASSERT_TRUE(waitUntil([&] { return discover->detail()->shownState() == QStringLiteral("unavailable"); }));
    discover->detail()->window()->close();
}

TEST_F(DiscoverViewTest, ALinkOnTheDetailSheetGoesWhereTheFeedsLinksGo)
{
    const QString address = QStringLiteral("https://example.com/article?id=7");
    const MomentPostRecord shown = post(me(), 1'000, QStringLiteral("hi"), linkPayload(address));
    makeDiscover();
    // Captured by reference and asked whenever the tooltip is built, so flipping it later changes
    // the text without a new cell or sheet.
    bool usesBrowser = false;
    discover->setUsesDefaultBrowser([&] { return usesBrowser; });
    // In place before the click, since a spy records just the signals sent while it exists.
    QSignalSpy opened(discover.get(), &DiscoverView::linkActivated);
    discover->openDetail(shown.postID.hex());
    ASSERT_TRUE(waitUntil([&] { return discover->detail()->shownState() == QStringLiteral("post"); }));
    MomentCell* detailCell = discover->detail()->list()->cell(shown.postID.hex());
    ASSERT_TRUE(detailCell);
    EXPECT_EQ(detailCell->toolTip(MomentCell::Target::link), QStringLiteral("在应用内打开链接"));
    usesBrowser = true;
    EXPECT_EQ(detailCell->toolTip(MomentCell::Target::link), QStringLiteral("在默认浏览器打开链接"));
    const MomentCellLayout box = detailCell->layout(600);
    ASSERT_TRUE(box.link);
    detailCell->click(box.link->center(), 600);
    // Checked with ASSERT because first() on an empty list is not allowed. The page passes the
    // address on as a signal, and it is this signal that the test looks at.
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first().first().toUrl(), QUrl(address));
    discover->detail()->window()->close();
}

// Clicked twice quickly, a failed picture is fetched once: the tile is marked as retrying until the
// model's retry returns (it started a second download). Afterwards a click retries again. Each tile
// has a name for assistive technology, as has the mark of an unconfirmed comment.
TEST_F(DiscoverViewTest, AFailedPictureRetriesOnceAtATimeAndEveryTileHasAName)
{
    // Declared before the cell, which is its child. The cell is destroyed first and takes itself
    // off the host; the other way round the host would delete an object that lives on the stack.
    QWidget host;
    MacMomentInteractionState interaction;
    MomentCell cell(model.get(), &interaction, &host);
    MomentItem item;
    item.id = PostID::random().hex();
    item.authorName = QStringLiteral("小王");
    item.createdAt = QDateTime::currentDateTimeUtc();
    item.signatureVerified = true;
    // No such file exists, and none is needed: the tile is there for its place in the grid and its
    // name.
    item.imagePaths = {QUrl::fromLocalFile(QStringLiteral("/nowhere/a.png"))};
    item.pendingImages = 1;
    const QString blob = BlobID::random().hex();
    // One picture, one pending and one failed give the three tiles expected below.
    item.failedImageIDs = {blob};
    // `attested` is not set here, and the row is expected to carry the mark of an unconfirmed
    // comment.
    MomentCommentItem comment;
    comment.id = QStringLiteral("c1");
    comment.authorName = QStringLiteral("小李");
    comment.text = QStringLiteral("不错");
    comment.createdAt = item.createdAt;
    item.comments = {comment};
    cell.setItem(item);
    constexpr int width = 600;
    const MomentCellLayout box = cell.layout(width);
    ASSERT_EQ(box.grid.size(), 3);
    EXPECT_EQ(cell.imageTileAccessibleName(0, width), QStringLiteral("查看第1张图片"));
    // The order of the failed and the pending tile is left open. They take places 1 and 2, so 3
    // minus one gives the other: failed at 1 means pending at 2, and the reverse.
    const int failedTile = box.grid[1].entry.kind == MomentImageGridEntry::Kind::failed ? 1 : 2;
    EXPECT_EQ(cell.imageTileAccessibleName(failedTile, width), QStringLiteral("图片加载失败，点按重试"));
    EXPECT_EQ(cell.imageTileAccessibleName(3 - failedTile, width), QStringLiteral("图片正在下载"));
    ASSERT_EQ(box.commentRows.size(), 1);
    EXPECT_TRUE(box.commentRows[0].marker);
    EXPECT_EQ(cell.accessibleName(MomentCell::Target::commentMarker), QStringLiteral("待验证"));

    const QString fetch = QStringLiteral("image ") + blob;
    // Keeps the fetch from finishing, so the second click surely falls into the first retry.
    // Without it a quick answer could end the retry between the two clicks.
    session().hold(QStringLiteral("image"));
    const QPoint tile = box.grid[failedTile].rect.center();
    cell.click(tile, width);
    cell.click(tile, width);
    EXPECT_TRUE(cell.controller()->retryingImage(blob));
    ASSERT_TRUE(called(fetch));
    session().release(QStringLiteral("image"));
    ASSERT_TRUE(waitUntil([&] { return !cell.controller()->retryingImage(blob); }));
    // Counted after the retry has ended, when a second fetch from the double click would be in the
    // log as well.
    EXPECT_EQ(session().calls.count(fetch), 1);
    cell.click(tile, width);
    ASSERT_TRUE(waitUntil([&] { return !cell.controller()->retryingImage(blob); }));
    // The mark is gone after the first retry, so a later click fetches again: two calls in all for
    // three clicks.
    EXPECT_EQ(session().calls.count(fetch), 2);
}

TEST_F(DiscoverViewTest, APageSwitchedToAnAppearanceLooksLikeOneMadeInIt)
{
    const AppearanceRestore restore;
    // The two columns are compared apart, so a mismatch names the part that kept an old colour.
    const struct {
        const char* name;
        std::function<QWidget*(DiscoverView*)> part;
    } parts[] = {
        {"entry column", [](DiscoverView* view) { return view->entryColumn(); }},
        {"feed", [](DiscoverView* view) { return view->feed(); }},
    };
    // Both directions are tried, as a colour fixed when a widget is made can go unnoticed one way
    // and show the other.
    for (const auto& [from, to] : {std::pair{Appearance::light, Appearance::dark}, {Appearance::dark, Appearance::light}}) {
        switchAppearance(from);
        makeDiscover();
        // Moved out of the fixture, or the next makeDiscover would destroy it. From here on the
        // two pages stand side by side on one model and one section state.
        std::unique_ptr<DiscoverView> switched = std::move(discover);
        switchAppearance(to);
        makeDiscover();
        // A page still loading may look different from one that is done, so the pictures are taken
        // after the refresh has ended.
        EXPECT_TRUE(waitUntil([&] { return !moments().momentsLoading(); }));
        for (const auto& [name, part] : parts)
            EXPECT_EQ(part(switched.get())->grab().toImage(), part(discover.get())->grab().toImage())
                << name << " after a switch to " << int(to);
    }
}

TEST_F(DiscoverViewTest, CompactLayoutShowsOneColumnAndTheMomentsRowLeadsToTheFeed)
{
    // Set before the page is made, so it starts in one column. That first column is the feed, not
    // the entries.
    state.compact = true;
    makeDiscover();
    EXPECT_TRUE(discover->feed()->isVisible());
    EXPECT_FALSE(discover->entryColumn()->isVisible());
    ASSERT_TRUE(discover->feed()->backButton()->isVisible());
    discover->feed()->backButton()->click();
    EXPECT_TRUE(discover->entryColumn()->isVisible());
    EXPECT_FALSE(discover->feed()->isVisible());
    // The same row that refreshes the feed in two columns brings the feed back in one.
    discover->momentsRow()->click();
    EXPECT_TRUE(discover->feed()->isVisible());

    // A navigation reset returns to the entry column; in the regular layout it changes nothing.
    ++state.compactNavigationReset;
    // The raised counter is a plain field of the state; the page takes notice of it when it is
    // refreshed.
    discover->refresh();
    EXPECT_TRUE(discover->entryColumn()->isVisible());
    state.compact = false;
    ++state.compactNavigationReset;
    // Leaves compact layout and raises the counter in one step. Both columns must show, and the
    // back button goes because there is nothing to go back to.
    discover->refresh();
    EXPECT_TRUE(discover->entryColumn()->isVisible());
    EXPECT_TRUE(discover->feed()->isVisible());
    EXPECT_FALSE(discover->feed()->backButton()->isVisible());
}

TEST_F(DiscoverViewTest, ThePostButtonReopensTheComposerWithTheDraftAndClosesTheFeedsMenu)
{
    const MomentPostRecord own = post(me(), 2'000);
    makeDiscover();
    ASSERT_TRUE(waitUntil([&] { return cell(own.postID) != nullptr; }));
    // Leaves the action menu open on purpose, so that the check on openPostID after the click has
    // something to close.
    cell(own.postID)->controller()->toggleActions();
    // Given to the composer before its sheet exists; pressing the button must open the sheet and
    // not depend on text typed into it.
    discover->composer()->setDraft(QStringLiteral("写到一半"));
    discover->feed()->publishButton()->click();
    EXPECT_TRUE(discover->composer()->composing());
    ASSERT_TRUE(discover->composer()->sheet());
    EXPECT_FALSE(discover->feed()->interaction().openPostID);
    discover->composer()->keepDraft();
}

TEST_F(DiscoverViewTest, TheRootViewBuildsTheDiscoverSection)
{
    // Only the model is filled in by name; the other fields of the section options keep their
    // defaults.
    RootView root(model.get(), nullptr, appFeatureSections({.model = model.get()}), nullptr, nullptr, nullptr);
    root.resize(1000, 720);
    root.show();
    registerReady();
    root.setSection(RootSection::discover);
    // The host is looked up by its section key and cast, so a missing host and one of another type
    // both fail.
    EXPECT_TRUE(qobject_cast<DiscoverView*>(root.sections()->host(QStringLiteral("discover"))));
    // Choosing the section shows a page and starts its refresh. It is waited for here, while the
    // root view that owns the page still exists.
    EXPECT_TRUE(waitUntil([&] { return !moments().momentsLoading(); }));
}

} // namespace
} // namespace tessarin::test

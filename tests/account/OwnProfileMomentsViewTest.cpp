/*
 * Tests the sheet that lists the user's own posts, from the static filter behind it to the ways it
 * is opened. The sheet draws on the model's feed, which also holds friends' posts, so a loaded
 * page may add nothing to the list. The widget tests mostly create posts, show the sheet, wait for
 * loading to settle and then read what is on screen. Holding the fake session's timeline call
 * stops a load midway, so that the busy state can be checked until the call is released.
 */
#include "Tessarin/Account/ProfileView.h"
#include "Tessarin/App/AppFeatureSections.h"
#include "Tessarin/Chat/Bubbles/MessageBubbleInputs.h"
#include "Tessarin/Editor/MessageEditor.h"
#include "Tessarin/Media/LocalImageThumbnailLoader.h"
#include "Tessarin/Moments/MomentCellController.h"
#include "Tessarin/Moments/MomentCommentBar.h"
#include "Tessarin/Moments/MomentDetailView.h"
#include "Tessarin/Moments/MomentsFeedList.h"
#include "Tessarin/Moments/OwnProfileMomentsView.h"
#include "Tessarin/Preferences/AppPreferences.h"
#include "Tessarin/Shell/NavigationRail.h"
#include "tests/model/MomentsFixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTest>

namespace tessarin::test {
namespace {

// Sets the id, the author flag and the time, which the filter cases vary; everything else keeps
// its default.
MomentItem feedItem(QString id, bool mine, qint64 seconds)
{
    MomentItem item;
    item.id = std::move(id);
    item.authorIsMe = mine;
    item.createdAt = QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
    return item;
}

QStringList idsOf(const QList<MomentItem>& items)
{
    QStringList ids;
    for (const MomentItem& item : items)
        ids << item.id;
    return ids;
}

TEST(OwnProfileMomentsItemsTest, OnlyOwnPostsNewestFirstAndEqualTimesInFeedOrder)
{
    const MomentItem old = feedItem(QStringLiteral("old"), true, 100);
    const MomentItem recent = feedItem(QStringLiteral("recent"), true, 300);
    const MomentItem friends = feedItem(QStringLiteral("friend"), false, 900);
    const MomentItem tiedA = feedItem(QStringLiteral("tied-a"), true, 200);
    const MomentItem tiedB = feedItem(QStringLiteral("tied-b"), true, 200);
    struct Case {
        const char* what;
        QList<MomentItem> feed;
        QStringList expected;
    };
    // The friend's post is the newest of all at 900, so it would come first if the filter let it
    // through. The tied posts go in with b before a, so breaking ties by id would be noticed.
    const Case cases[] = {
        {"feed order is not time order", {old, recent}, {"recent", "old"}},
        {"a friend's post is left out", {friends, old}, {"old"}},
        {"only friends' posts", {friends}, {}},
        {"equal times keep the feed order", {tiedB, old, tiedA}, {"tied-b", "tied-a", "old"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(idsOf(OwnProfileMomentsView::ownItems(c.feed)), c.expected) << c.what;
}

class OwnProfileMomentsViewTest : public MomentsFixture {
protected:
    // The sheet goes before the model it points to, and a load still running must end before the
    // base fixture is torn down.
    void TearDown() override
    {
        delete sheet;
        EXPECT_TRUE(waitUntil([&] { return !moments().momentsLoading(); }));
        MomentsFixture::TearDown();
    }
    void openSheet()
    {
        // Created without a parent, so TearDown() is what deletes it.
        sheet = new OwnProfileMomentsView(model.get(), &thumbnails, nullptr);
        sheet->show();
    }
    QStringList listed() const { return sheet->list()->postIDs(); }
    // Counts feed requests in the fake session's call log by the start of each line, whatever
    // follows it.
    int timelineCalls() const
    {
        int count = 0;
        for (const QString& line : fake->momentsSession.calls)
            count += line.startsWith(QStringLiteral("timeline")) ? 1 : 0;
        return count;
    }
    // True as soon as no feed load is running, which is also the case before one has started. A
    // test that depends on a certain load must first wait for a sign of it.
    bool loaded() { return waitUntil([&] { return !moments().momentsLoading(); }); }
    // The card and the sheet as the application makes them for the rail.
    RailSheets railSheets() { return appFeatureSections({.model = model.get(), .thumbnails = &thumbnails}).rail; }

    LocalImageThumbnailLoader thumbnails;
    // A QPointer, because the sheet can also come from a rail that may destroy it before
    // TearDown(). The pointer then reads null, and deleting null does nothing.
    QPointer<OwnProfileMomentsView> sheet;
};

TEST_F(OwnProfileMomentsViewTest, TheSheetListsOwnPostsNewestFirstAndItsFooterAsksForOnePage)
{
    const UserID friendID = contact(QStringLiteral("wang"));
    // Created out of time order, with the friend's post as the newest: the list must show 2'000,
    // then 1'000, and leave 3'000 out.
    const MomentPostRecord older = post(me(), 1'000);
    post(friendID, 3'000);
    const MomentPostRecord newer = post(me(), 2'000);
    openSheet();
    ASSERT_TRUE(waitUntil([&] { return timelineCalls() == 1; })) << "coming on screen refreshes the feed";
    ASSERT_TRUE(waitUntil([&] { return listed().size() == 2; }));
    ASSERT_TRUE(loaded());
    EXPECT_EQ(listed(), (QStringList{newer.postID.hex(), older.postID.hex()}));
    const MomentCell* newest = sheet->list()->cell(newer.postID.hex());
    ASSERT_TRUE(newest);
    EXPECT_FALSE(newest->showsDeleteControl()) << "posts are deleted from the detail";
    EXPECT_FALSE(sheet->emptyLabel()->isVisible());
    ASSERT_TRUE(sheet->loadMoreButton()->isVisible());

    // One click asks the model for the next older feed page once; while it loads, the footer
    // turns into a progress indicator and refreshing is off.
    session().hold(QStringLiteral("timeline"));
    sheet->loadMoreButton()->click();
    ASSERT_TRUE(waitUntil([&] { return session().running(QStringLiteral("timeline")) == 1; }));
    // A call is logged when it begins, so the held one already counts: one from opening the sheet
    // and one from the click.
    EXPECT_EQ(timelineCalls(), 2);
    EXPECT_FALSE(sheet->loadMoreButton()->isVisible());
    EXPECT_TRUE(sheet->loadingFooter()->isVisible());
    EXPECT_FALSE(sheet->refreshButton()->isEnabled());
    session().release(QStringLiteral("timeline"));
    ASSERT_TRUE(loaded());
    // Still 2 after the load has ended, so finishing a page does not fetch another by itself.
    EXPECT_EQ(timelineCalls(), 2);
    EXPECT_TRUE(sheet->loadMoreButton()->isVisible());
    EXPECT_TRUE(sheet->refreshButton()->isEnabled());
}

// The header's two buttons stand apart; they used to touch, reading as one split button.
TEST_F(OwnProfileMomentsViewTest, TheHeadersButtonsStandApart)
{
    openSheet();
    ASSERT_TRUE(loaded());
    // Lets pending layout work run, because the positions are read directly afterwards.
    QCoreApplication::processEvents();
    const QRect refresh = sheet->refreshButton()->geometry();
    const QRect close = sheet->closeButton()->geometry();
    EXPECT_EQ(refresh.top(), close.top());
    // QRect::right() is left + width - 1, hence the extra 1. With the refresh button at 100 and 24
    // wide, right() is 123, and a close button starting at 132 leaves a gap of exactly 8.
    EXPECT_GE(close.left() - refresh.right() - 1, 8);
}

TEST_F(OwnProfileMomentsViewTest, WithoutOwnPostsTheSheetSaysWhetherItLoadsAndOffersPagingOnlyForAFeed)
{
    // An empty feed while the first load runs, then after it.
    session().hold(QStringLiteral("timeline"));
    openSheet();
    ASSERT_TRUE(waitUntil([&] { return moments().momentsLoading(); }));
    // One label serves both states, so its text is what tells a running load from an empty result.
    EXPECT_EQ(sheet->emptyLabel()->text(), QString::fromUtf8("正在加载…"));
    EXPECT_TRUE(sheet->loadingFooter()->isVisible());
    session().release(QStringLiteral("timeline"));
    ASSERT_TRUE(loaded());
    EXPECT_EQ(sheet->emptyLabel()->text(), QString::fromUtf8("暂无动态"));
    EXPECT_FALSE(sheet->loadingFooter()->isVisible());
    // The feed itself is empty here, so there is nothing to page on from.
    EXPECT_FALSE(sheet->loadMoreButton()->isVisible());

    // Friends' posts only: nothing listed, but older pages may still hold own posts.
    post(contact(QStringLiteral("wang")), 1'000);
    sheet->refreshButton()->click();
    // Waits on the model's feed, because the list stays empty and cannot show that the refresh has
    // arrived.
    ASSERT_TRUE(waitUntil([&] { return !moments().momentItems().isEmpty(); }));
    ASSERT_TRUE(loaded());
    EXPECT_TRUE(listed().isEmpty());
    EXPECT_TRUE(sheet->emptyLabel()->isVisible());
    EXPECT_EQ(sheet->emptyLabel()->text(), QString::fromUtf8("暂无动态"));
    EXPECT_TRUE(sheet->loadMoreButton()->isVisible());
}

TEST_F(OwnProfileMomentsViewTest, ADetailReplacesTheListOffersDeletionAndGoesBackOrClosesTheSheet)
{
    const MomentPostRecord own = post(me(), 1'000);
    const MomentPostRecord other = post(me(), 2'000);
    openSheet();
    ASSERT_TRUE(waitUntil([&] { return listed().size() == 2; }));
    ASSERT_TRUE(loaded());

    // An open comment input closes when the detail opens; its draft stays.
    const MacMomentCommentTarget target{other.postID.hex(), std::nullopt};
    MomentCell* commented = sheet->list()->cell(other.postID.hex());
    ASSERT_TRUE(commented);
    commented->controller()->startComment(nullptr);
    ASSERT_TRUE(sheet->list()->commentBar());
    QTest::keyClicks(sheet->list()->commentBar()->editor(), QStringLiteral("draft"));
    MomentCell* listCell = sheet->list()->cell(own.postID.hex());
    ASSERT_TRUE(listCell);
    // layout() and click() must get the same width: the button's position is worked out for that
    // width, and with another one the point could miss it.
    const MomentCellLayout layout = listCell->layout(560);
    ASSERT_TRUE(layout.detailButton);
    listCell->click(layout.detailButton->center(), 560);
    EXPECT_EQ(sheet->selectedPostID(), own.postID.hex());
    EXPECT_FALSE(sheet->interaction().commentTarget);
    EXPECT_EQ(sheet->interaction().drafts.value(target), QStringLiteral("draft"));
    ASSERT_TRUE(sheet->detail());
    EXPECT_TRUE(sheet->detail()->isVisible());
    EXPECT_FALSE(sheet->list()->isVisible());
    // The detail can be visible before its post is there, so its state is awaited before the cell
    // is looked up.
    ASSERT_TRUE(waitUntil([&] { return sheet->detail()->shownState() == QStringLiteral("post"); }));
    const MomentCell* detailCell = sheet->detail()->list()->cell(own.postID.hex());
    ASSERT_TRUE(detailCell);
    EXPECT_TRUE(detailCell->showsDeleteControl());

    // "返回" shows the list again; a second detail's Escape closes the whole sheet.
    sheet->detail()->leadingButton()->click();
    // Going back clears the selection along with showing the list, and selectPost() below sets it
    // again to open another detail.
    EXPECT_FALSE(sheet->selectedPostID());
    EXPECT_TRUE(sheet->list()->isVisible());
    sheet->selectPost(other.postID.hex());
    ASSERT_TRUE(sheet->detail());
    QTest::keyClick(sheet->detail(), Qt::Key_Escape);
    // Closing must hide the sheet without deleting it on the spot, or the QPointer would be null
    // here.
    ASSERT_TRUE(sheet);
    EXPECT_FALSE(sheet->isVisible());
}

TEST_F(OwnProfileMomentsViewTest, TheRailsLinkActionsOpenLinksFromTheListAndFromTheDetailPage)
{
    const QString address = QStringLiteral("http://example.com/page");
    const MomentPostRecord shown = post(me(), 1'000, QStringLiteral("hi"), linkPayload(address));
    QWidget window;
    // The window is the rail's parent and deletes it, so the rail needs no delete here.
    auto* rail = new NavigationRail(model.get(), nullptr, nullptr, railSheets(), &window);
    QList<QUrl> opened;
    QStringList posts;
    // Records each address with the id of the post it came from, so that the test can see both
    // without opening anything.
    rail->setMomentLinkActions({[&](QUrl url, QString postID) {
                                    opened.append(url);
                                    posts.append(postID);
                                },
                                [] { return false; }});
    window.show();
    rail->openOwnMoments();
    // Taken from the rail and not created by openSheet(), so that the fixture's helpers and
    // TearDown() cover this sheet too.
    sheet = qobject_cast<OwnProfileMomentsView*>(rail->ownMomentsSheet());
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(waitUntil([&] { return sheet->list()->cell(shown.postID.hex()) != nullptr; }));
    ASSERT_TRUE(loaded());

    // A fatal assertion returns only from the function it is in, here the lambda. A failed one
    // skips the click, and the comparison of the recorded links after the call then fails as well.
    const auto clickLink = [](MomentCell* cell) {
        ASSERT_TRUE(cell);
        const MomentCellLayout box = cell->layout(600);
        ASSERT_TRUE(box.link);
        EXPECT_EQ(cell->toolTip(MomentCell::Target::link), QStringLiteral("在应用内打开链接"));
        cell->click(box.link->center(), 600);
    };
    clickLink(sheet->list()->cell(shown.postID.hex()));
    EXPECT_EQ(opened, QList<QUrl>{QUrl(address)});

    sheet->selectPost(shown.postID.hex());
    ASSERT_TRUE(sheet->detail());
    ASSERT_TRUE(waitUntil([&] { return sheet->detail()->shownState() == QStringLiteral("post"); }));
    // The detail has a list of its own, so this shows that the rail's link actions reach it too:
    // the click adds a second entry with the same address and post.
    clickLink(sheet->detail()->list()->cell(shown.postID.hex()));
    EXPECT_EQ(opened, (QList<QUrl>{QUrl(address), QUrl(address)}));
    EXPECT_EQ(posts, QStringList({shown.postID.hex(), shown.postID.hex()}));
}

TEST_F(OwnProfileMomentsViewTest, TheProfileCardAndTheRailBothOpenTheSheet)
{
    {
        // On its own, the card opens and keeps the sheet itself. The inner scope destroys this
        // card before the rail part, so the later search for a visible card cannot find it.
        ProfileView card(model.get(), &thumbnails, nullptr);
        card.show();
        QTest::mouseClick(card.momentsButton(), Qt::LeftButton);
        ASSERT_TRUE(card.ownMomentsSheet());
        EXPECT_TRUE(card.showingOwnMoments());
        EXPECT_TRUE(card.ownMomentsSheet()->isVisible());
        // The load ends before the card and its sheet are destroyed at the end of the scope.
        ASSERT_TRUE(waitUntil([&] { return !moments().momentsLoading(); }));
        card.ownMomentsSheet()->closeButton()->click();
        EXPECT_FALSE(card.showingOwnMoments());
    }

    // From the rail the card closes first and the rail keeps the sheet.
    QWidget window;
    auto* rail = new NavigationRail(model.get(), nullptr, nullptr, railSheets(), &window);
    window.show();
    QAbstractButton* avatar = nullptr;
    // The button is found by its accessible name, so changing that text breaks this test.
    for (QAbstractButton* button : rail->findChildren<QAbstractButton*>())
        if (button->accessibleName() == QString::fromUtf8("个人信息"))
            avatar = button;
    ASSERT_TRUE(avatar);
    avatar->click();
    ProfileView* popover = nullptr;
    // The card opens as a top-level window, so it is searched for among the application's windows
    // and not below the rail. Only a visible one counts.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* found = qobject_cast<ProfileView*>(top); found && found->isVisible())
            popover = found;
    ASSERT_TRUE(popover);
    popover->momentsButton()->click();
    // The card is still read after the click, so it must be hidden and not deleted while the click
    // is handled. The sheet is then asked of the rail, where it has to stay visible although the
    // card is gone from the screen.
    EXPECT_FALSE(popover->isVisible());
    ASSERT_TRUE(rail->ownMomentsSheet());
    EXPECT_TRUE(rail->ownMomentsSheet()->isVisible());
    ASSERT_TRUE(waitUntil([&] { return !moments().momentsLoading(); }));
    rail->ownMomentsSheet()->close();
}

} // namespace
} // namespace tessarin::test

/*
 * Checks the video tile and the link card of a post, first through their static rules for state,
 * text and geometry, then inside a cell and a feed over the fixture's model. A video's look and
 * click follow from its download state and from whether it has a local file. A click passes
 * through the cell's layout and ends either in a callback set by the test or in a call recorded by
 * the session. The last test watches the thumbnail loader's count of running decodes while posts
 * leave the view.
 */
#include "Tessarin/Moments/MacMomentInteractionState.h"
#include "Tessarin/Moments/MomentCell.h"
#include "Tessarin/Moments/MomentMediaCards.h"
#include "Tessarin/Moments/MomentsFeedList.h"
#include "Tessarin/Media/LocalImageThumbnailLoader.h"
#include "tests/model/MomentsFixture.h"
#include "tests/support/ThreadPoolHold.h"

#include <QAccessible>
#include <QImage>
#include <QScrollArea>
#include <QScrollBar>
#include <QWidget>

#include <functional>

#include <gtest/gtest.h>

namespace tessarin::test {
namespace {

using Centre = MomentVideoCard::Centre;
using Click = MomentVideoCard::Click;

// A fresh random blob id per video keeps the recorded download of one case from matching another.
// The local path need not lead to a file, as the tests rely on localURL being set and not on its
// contents.
MomentVideoItem videoIn(qint64 state, bool local)
{
    MomentVideoItem video;
    video.blobID = BlobID::random().hex();
    video.state = state;
    if (local)
        video.localURL = QUrl::fromLocalFile(QStringLiteral("/nowhere/clip.mp4"));
    return video;
}

TEST(MomentVideoCardStates, AFileOnDiskWinsAndOnlyARunningDownloadRefusesAClick)
{
    // The local file is looked at first: state 3 with a file plays, and without one it shows a
    // failure and retries. States 0, 1 and 2 without a file look alike in the centre, but only 1
    // ignores the click. The spoken name depends on the file alone, so it stays the download text
    // even after a failure.
    const struct {
        qint64 state;
        bool local;
        Centre centre;
        Click click;
        const char* name;
    } cases[] = {
        {3, true, Centre::play, Click::open, "播放朋友圈视频"}, // a stale failure under a present file
        {1, true, Centre::play, Click::open, "播放朋友圈视频"},
        {3, false, Centre::failure, Click::retry, "下载朋友圈视频"},
        {4, false, Centre::failure, Click::retry, "下载朋友圈视频"},
        {1, false, Centre::progress, Click::none, "下载朋友圈视频"},
        {0, false, Centre::progress, Click::retry, "下载朋友圈视频"}, // pending: the click starts it
        {2, false, Centre::progress, Click::retry, "下载朋友圈视频"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "state " << c.state << (c.local ? " local" : ""));
        const MomentVideoItem video = videoIn(c.state, c.local);
        EXPECT_EQ(MomentVideoCard::centre(video), c.centre);
        EXPECT_EQ(MomentVideoCard::click(video), c.click);
        EXPECT_EQ(MomentVideoCard::accessibleName(video), QString::fromUtf8(c.name));
    }
}

TEST(MomentLinkCardTexts, TheHeadlineFallsBackToTheHostThenTheAddress)
{
    // An empty title or summary counts as a missing one. With no title the host is shown, and an
    // address without a host, such as a mailto link, is shown whole.
    const struct {
        QString url;
        std::optional<QString> title;
        std::optional<QString> summary;
        QString headline;
        std::optional<QString> shownSummary;
    } cases[] = {
        {QStringLiteral("https://example.com/a"), QStringLiteral("标题"), QStringLiteral("摘要"), QStringLiteral("标题"), QStringLiteral("摘要")},
        {QStringLiteral("https://example.com/a"), QString(), QString(), QStringLiteral("example.com"), std::nullopt},
        {QStringLiteral("https://example.com/a"), std::nullopt, std::nullopt, QStringLiteral("example.com"), std::nullopt},
        {QStringLiteral("not a url"), std::nullopt, std::nullopt, QStringLiteral("not a url"), std::nullopt},
        {QStringLiteral("mailto:a@b.c"), std::nullopt, std::nullopt, QStringLiteral("mailto:a@b.c"), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        const MomentLinkPayload link{c.url, c.title, c.summary, std::nullopt};
        EXPECT_EQ(MomentLinkCard::headline(link), c.headline);
        EXPECT_EQ(MomentLinkCard::summary(link), c.shownSummary);
    }
}

// The cards inside a post cell over a signed-in model.
class MomentMediaCardsTest : public MomentsFixture {
protected:
    LocalImageThumbnailLoader thumbnails; // first: it ends after the screens that wait for it
    // The layout, the hit test and the click must be given the same width, or the point taken from
    // one would miss in another.
    static constexpr int width = 600;
    // The id is fixed, so a feed with two such posts has to give one of them another id.
    MomentItem postWith(std::optional<MomentVideoItem> video, std::optional<MomentLinkPayload> link = std::nullopt)
    {
        MomentItem item;
        item.id = QStringLiteral("0123456789abcdef0123456789abcdef");
        item.authorName = QStringLiteral("小王");
        item.createdAt = QDateTime::currentDateTimeUtc();
        item.signatureVerified = true;
        item.video = std::move(video);
        item.link = std::move(link);
        return item;
    }

    QWidget host;
    MacMomentInteractionState interaction;
};

TEST_F(MomentMediaCardsTest, TheVideoTileOpensAPresentFileAndOtherwiseStartsItsDownload)
{
    MomentCell cell(model.get(), &interaction, &host);
    QList<QUrl> opened;
    MomentCellActions actions;
    // A video that is present is opened through the same callback as an image.
    actions.onOpenImage = [&](QUrl url) { opened.append(url); };
    cell.setActions(actions);
    const struct {
        qint64 state;
        bool local;
        bool opens;
        bool downloads;
    } cases[] = {
        {3, true, true, false},
        {0, false, false, true},
        {4, false, false, true},
        {1, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "state " << c.state << (c.local ? " local" : ""));
        // Both records are emptied for each case, so a result left by the case before cannot
        // satisfy this one.
        opened.clear();
        session().calls.clear();
        const MomentVideoItem video = videoIn(c.state, c.local);
        cell.setItem(postWith(video));
        const MomentCellLayout box = cell.layout(width);
        ASSERT_TRUE(box.video);
        EXPECT_EQ(cell.hitTest(box.video->center(), width).target, MomentCell::Target::video);
        EXPECT_EQ(cell.accessibleName(MomentCell::Target::video), MomentVideoCard::accessibleName(video));
        cell.click(box.video->center(), width);
        EXPECT_EQ(opened, c.opens ? QList<QUrl>{*video.localURL} : QList<QUrl>{});
        // The session records a video's download under the same "image" call as a picture's,
        // followed by the blob id.
        const QString download = QStringLiteral("image ") + video.blobID;
        // The download does not have to be recorded by the time click() returns, so it is waited
        // for. Of the four cases, a present file opens and states 0 and 4 download, while state 1
        // does neither.
        if (c.downloads)
            EXPECT_TRUE(waitUntil([&] { return session().calls.contains(download); }));
        else
            EXPECT_FALSE(session().calls.contains(download));
    }
}

TEST_F(MomentMediaCardsTest, TheLinkCardsTooltipFollowsTheBrowserPreferenceAsItIsNow)
{
    MomentCell cell(model.get(), &interaction, &host);
    bool usesBrowser = true;
    MomentCellActions actions;
    // The preference is a callback and not a stored value, so the tooltip can change below without
    // setting the actions or the item again.
    actions.usesDefaultBrowser = [&] { return usesBrowser; };
    cell.setActions(actions);
    cell.setItem(postWith(std::nullopt, MomentLinkPayload{QStringLiteral("https://example.com/a"), std::nullopt, std::nullopt, std::nullopt}));
    EXPECT_EQ(cell.toolTip(MomentCell::Target::link), QStringLiteral("在默认浏览器打开链接"));
    usesBrowser = false;
    EXPECT_EQ(cell.toolTip(MomentCell::Target::link), QStringLiteral("在应用内打开链接"));
    EXPECT_EQ(cell.accessibleName(MomentCell::Target::link), QStringLiteral("example.com"));
    // A page that does not say: links go to the browser.
    cell.setActions({});
    EXPECT_EQ(cell.toolTip(MomentCell::Target::link), QStringLiteral("在默认浏览器打开链接"));
}

TEST_F(MomentMediaCardsTest, OnlyAWebAddressWithAHostReachesTheLinkAction)
{
    MomentCell cell(model.get(), &interaction, &host);
    QList<QUrl> opened;
    MomentCellActions actions;
    actions.onOpenLink = [&](QUrl url, QString) { opened.append(url); };
    cell.setActions(actions);
    const struct {
        const char* address;
        bool opens;
    } cases[] = {
        {"https://example.com/a?b=c", true},
        {"HTTP://example.com", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"mailto:a@example.com", false},
        {"smb://example.com/share", false},
        {"https:///no-host", false},
        {"example.com/relative", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        opened.clear();
        const QString address = QString::fromUtf8(c.address);
        cell.setItem(postWith(std::nullopt, MomentLinkPayload{address, std::nullopt, std::nullopt, std::nullopt}));
        const MomentCellLayout box = cell.layout(width);
        // A refused address still gets its card; only the click does nothing.
        ASSERT_TRUE(box.link);
        cell.click(box.link->center(), width);
        EXPECT_EQ(opened, c.opens ? QList<QUrl>{QUrl(address, QUrl::StrictMode)} : QList<QUrl>{});
    }
}

TEST(MomentVideoCardLayout, TheCentreKeepsClearOfTheLengthBadge)
{
    // QRect's right and bottom edges lie inside it: this tile ends at x = 10 + 168 - 1 = 177 and y
    // = 20 + 168 - 1 = 187. The badge, set in by 5 each way, therefore ends at (172, 182).
    const QRect tile(10, 20, 168, 168);
    // Without a length there is no badge to avoid; 3,600,000 ms is one hour, which gives the badge
    // a long text.
    for (const std::optional<qint64> duration : {std::optional<qint64>(), std::optional<qint64>(3'600'000)}) {
        MomentVideoItem video = videoIn(3, false);
        video.durationMs = duration;
        const QRect badge = MomentVideoCard::badgeRect(tile, video);
        const QRect centre = MomentVideoCard::centreRect(tile, video);
        EXPECT_EQ(badge.isNull(), !duration);
        EXPECT_TRUE(tile.contains(centre));
        // To avoid the badge the centre may move sideways but not up or down.
        EXPECT_EQ(centre.center().y(), tile.center().y()) << "the centre stays in the middle";
        if (duration) {
            EXPECT_FALSE(centre.intersects(badge));
            EXPECT_EQ(badge.bottomRight(), tile.bottomRight() - QPoint(5, 5));
        }
    }
}

TEST_F(MomentMediaCardsTest, TheFeedNamesItsVideoTilesAndLinkCardsAndAPressActsAsAClick)
{
    MomentsFeedList feed(model.get(), &interaction, &thumbnails, nullptr);
    feed.setActions({}, {});
    MomentItem video = postWith(videoIn(0, false));
    MomentItem link = postWith(std::nullopt, MomentLinkPayload{QStringLiteral("https://example.com/a"), QStringLiteral("一篇文章"),
                                                               std::nullopt, std::nullopt});
    // postWith() gave both posts the same id, and the feed finds its posts by id.
    link.id = QStringLiteral("fedcba9876543210fedcba9876543210");
    feed.setItems({video, link});
    // The full height leaves both posts within the widget, so each has a place on screen to be
    // queried.
    feed.resize(700, feed.sizeHint().height());
    feed.show();

    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(&feed);
    ASSERT_TRUE(list);
    // One child for the video tile and one for the link card, in the order of the posts.
    ASSERT_EQ(list->childCount(), 2);
    QAccessibleInterface* tile = list->child(0);
    EXPECT_EQ(tile->role(), QAccessible::Button);
    EXPECT_EQ(tile->text(QAccessible::Name), QStringLiteral("下载朋友圈视频"));
    EXPECT_EQ(list->child(1)->text(QAccessible::Name), QStringLiteral("一篇文章"));
    // No browser preference was set in the actions, so the description is the one for the default
    // browser.
    EXPECT_EQ(list->child(1)->text(QAccessible::Description), QStringLiteral("在默认浏览器打开链接"));
    EXPECT_EQ(list->indexOfChild(list->child(1)), 1);
    // Both rect() and childAt() use screen coordinates, so the point needs no mapping.
    EXPECT_EQ(list->childAt(tile->rect().center().x(), tile->rect().center().y()), tile);

    // The video is in state 0 without a file, so a press has to start the download just as a click
    // on the tile does.
    tile->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(waitUntil([&] { return session().calls.contains(QStringLiteral("image ") + video.video->blobID); }));
}

// Posts scrolled past, and a page that hides, take back the pictures they asked for: none is left
// waiting for the decoder.
TEST_F(MomentMediaCardsTest, PostsScrolledPastOrHiddenTakeBackThePicturesTheyAskedFor)
{
    // Forty posts make the feed much taller than the page, and each has a picture file of its own,
    // so posts scrolled to later bring decodes of their own. The ids are the index as 32
    // hexadecimal digits, so 10 ends in "0a".
    QList<MomentItem> posts;
    for (int i = 0; i < 40; ++i) {
        MomentItem post = postWith(std::nullopt);
        post.id = QStringLiteral("%1").arg(i, 32, 16, QLatin1Char('0'));
        const QString path = folder.path() + QStringLiteral("/%1.png").arg(i);
        QImage picture(64, 48, QImage::Format_RGB32);
        picture.fill(Qt::red);
        ASSERT_TRUE(picture.save(path, "PNG"));
        post.imagePaths = {QUrl::fromLocalFile(path)};
        posts.append(post);
    }
    QScrollArea page;
    // Created with new because setWidget() below hands it to the scroll area, which deletes it.
    auto* feed = new MomentsFeedList(model.get(), &interaction, &thumbnails, nullptr);
    feed->setActions({}, {});
    feed->setItems(posts);
    page.setWidgetResizable(true);
    page.setWidget(feed);
    page.resize(700, 500);
    page.show();
    QScrollBar* bar = page.verticalScrollBar();
    // The decodes for the first posts must be over, so that the counts below come from the posts
    // scrolled to.
    ASSERT_TRUE(waitUntil([&] { return bar->maximum() > 0 && thumbnails.decodingCount() == 0; }));

    const struct {
        const char* name;
        std::function<void()> leave;
    } cases[] = {
        {"scrolled back", [&] { bar->setValue(0); }},
        {"page hidden", [&] { page.hide(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        page.show();
        {
            // Held, the decoders return nothing the posts asked for before the posts leave.
            ThreadPoolHold hold(&thumbnails.decoders());
            // Both cases go to the same middle posts. Their requests were taken back in the first
            // case before a decoder could answer, so the second case has to ask for the pictures
            // again.
            bar->setValue(bar->maximum() / 2);
            // Paints the visible part at once, without waiting for the event loop, so the posts
            // now in view ask for their pictures.
            feed->grab(feed->visibleRegion().boundingRect());
            ASSERT_GT(thumbnails.decodingCount(), 0);
            c.leave();
            // Checked while the decoders are still held: the count can fall to zero here only
            // because the requests were taken back, not because they finished.
            EXPECT_EQ(thumbnails.decodingCount(), 0);
        }
        // The hold ended with the block above; the decoders are idle again before the next case
        // starts counting.
        ASSERT_TRUE(waitUntil([&] { return thumbnails.decodingCount() == 0; }));
        bar->setValue(0);
    }
}

} // namespace
} // namespace tessarin::test

/*
 * Checks the popover that lists interactions with one's own posts: which names, posts and times
 * its rows carry, how a row is chosen by mouse or by assistive technology, and when its thumbnails
 * are asked for and withdrawn. Posts and notices are loaded into the model by separate calls, so a
 * notice can be listed whose post the model has not loaded. Choosing a row calls the function
 * given to the constructor, and showing the popover marks the notices read.
 */
#include "Tessarin/Media/LocalImageThumbnailLoader.h"
#include "Tessarin/Moments/MomentActivityList.h"
#include "Tessarin/Moments/MomentActivityPopover.h"
#include "tests/model/MomentsFixture.h"
#include "tests/support/ThreadPoolHold.h"

#include <QAccessible>
#include <QImage>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <functional>

namespace tessarin::test {
namespace {

class MomentActivityPopoverTest : public MomentsFixture {
protected:
    LocalImageThumbnailLoader thumbnails; // first: it ends after the screens that wait for it
    // Read from the fixture's clock, so the small offsets the tests add put the notices in a known
    // order.
    qint64 now() const { return clock->nowMillis(); }
    // Loads the posts. The notices come from reloadMomentActivity, which the tests call after it.
    void loadItems() { runTask(moments().reloadMomentItems(0, true)); }
};

TEST_F(MomentActivityPopoverTest, ListsTheInteractionsByNameWithTheirPostsAndMarksThemRead)
{
    // Three ways to a name: the note where there is one, the user name where the note is empty,
    // and the short id for someone who is no contact.
    const UserID noted = contact(QStringLiteral("carol"), QStringLiteral("卡罗"));
    const UserID plain = contact(QStringLiteral("dave"), QString());
    const UserID stranger = UserID::random();
    const MomentPostRecord withText = post(me(), now(), QStringLiteral("周末去爬山"));
    comment(withText.postID, noted, now() + 1);
    like(withText.postID, plain, now() + 2);
    comment(withText.postID, stranger, now() + 3);
    loadItems();
    // A post the feed has not loaded yet.
    const MomentPostRecord notLoaded = post(me(), now() - 10);
    // Its post was stored after loadItems, so this notice is listed without one. At four
    // milliseconds it is the newest and becomes row 0.
    like(notLoaded.postID, noted, now() + 4);
    runTask(moments().reloadMomentActivity());
    ASSERT_EQ(model->momentActivityUnreadCount(), 4);

    PostID chosen;
    int choices = 0;
    MomentActivityPopover popover(model.get(), &thumbnails, nullptr, [&](PostID postID) {
        chosen = postID;
        ++choices;
    });
    EXPECT_FALSE(popover.showsEmptyNotice());
    // A reference, not a copy: after each rebuild below it shows the new times.
    const std::vector<MomentActivityList::Row>& rows = popover.list()->rows();
    ASSERT_EQ(rows.size(), 4u);
    // The model's order: newest first.
    const struct {
        QString name;
        bool isLike;
        bool postKnown;
    } expected[] = {
        {QStringLiteral("卡罗"), true, false},
        {stranger.shortHex(), false, true},
        {QStringLiteral("dave"), true, true},
        {QStringLiteral("卡罗"), false, true},
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i].name, expected[i].name);
        EXPECT_EQ(rows[i].isLike, expected[i].isLike);
        EXPECT_EQ(rows[i].post.has_value(), expected[i].postKnown);
    }

    // Times count from the notice's milliseconds.
    const QDateTime created = QDateTime::fromMSecsSinceEpoch(rows[1].record.createdAt);
    // rebuild takes the time to count from. Thirty seconds after the notice reads as just now, and
    // 5 * 60 = 300 seconds as five minutes ago.
    popover.list()->rebuild(created.addSecs(30));
    EXPECT_EQ(rows[1].time, QString::fromUtf8("刚刚"));
    popover.list()->rebuild(created.addSecs(5 * 60));
    EXPECT_EQ(rows[1].time, QString::fromUtf8("5 分钟前"));

    popover.show();
    ASSERT_TRUE(waitUntil([&] { return model->momentActivityUnreadCount() == 0; }));
    ASSERT_EQ(popover.list()->rows().size(), 4u) << "read notices stay listed";

    MomentActivityList* list = popover.list();
    // Row 2 is dave's like on the post with text, so that post's id is what must be handed over.
    // The rows are read again here because the popover has been shown since.
    QTest::mouseClick(list, Qt::LeftButton, {}, list->rows()[2].rect.center());
    EXPECT_EQ(choices, 1);
    EXPECT_EQ(chosen, withText.postID);
    EXPECT_TRUE(popover.isVisible()) << "closing is the host's";
}

TEST_F(MomentActivityPopoverTest, AssistiveTechnologyReadsEachRowAndCanChooseIt)
{
    const UserID carol = contact(QStringLiteral("carol"));
    const MomentPostRecord own = post(me(), now());
    comment(own.postID, carol, now() + 1);
    like(own.postID, carol, now() + 2);
    loadItems();
    runTask(moments().reloadMomentActivity());
    PostID chosen;
    MomentActivityPopover popover(model.get(), &thumbnails, nullptr, [&](PostID postID) { chosen = postID; });
    const std::vector<MomentActivityList::Row>& rows = popover.list()->rows();
    ASSERT_EQ(rows.size(), 2u);

    // The list is one widget with painted rows; the interface gives each row as a child, in the
    // order of rows().
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(popover.list());
    ASSERT_TRUE(list);
    ASSERT_EQ(list->childCount(), 2);
    const QString like = list->child(0)->text(QAccessible::Name);
    // A like is read as name, time and a fixed phrase. The comment below ends in its own text in
    // place of that phrase.
    EXPECT_EQ(like, QStringList({QStringLiteral("carol"), rows[0].time, QString::fromUtf8("赞了你")}).join(QString::fromUtf8("，")));
    const QString comment = list->child(1)->text(QAccessible::Name);
    EXPECT_FALSE(comment.contains(QString::fromUtf8("赞了你")));
    EXPECT_TRUE(comment.endsWith(rows[1].record.text.value_or(QString()))) << comment.toStdString();
    EXPECT_EQ(list->indexOfChild(list->child(1)), 1);

    // Pressing through the interface must end in the same callback as a mouse click.
    list->child(1)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(chosen, own.postID);
}

TEST_F(MomentActivityPopoverTest, WithoutInteractionsItSaysSo)
{
    MomentActivityPopover popover(model.get(), &thumbnails, nullptr, [](PostID) {});
    popover.show();
    EXPECT_TRUE(popover.showsEmptyNotice());
    EXPECT_TRUE(popover.emptyNotice()->isVisible());
    EXPECT_EQ(popover.emptyNotice()->text(), QString::fromUtf8("暂无互动消息"));
    EXPECT_TRUE(popover.list()->rows().empty());
}

// Rows scrolled past, and a list that hides, take back the pictures they asked for: none is left
// waiting for the decoder.
TEST_F(MomentActivityPopoverTest, RowsScrolledPastOrHiddenTakeBackThePicturesTheyAskedFor)
{
    const UserID carol = contact(QStringLiteral("carol"));
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(Qt::red);
    // Each post gets a picture file of its own, so loading one row's picture does not serve
    // another's. The likes grow later with i, which puts the last post on top: row 0 is i = 39 and
    // row 20 is i = 19.
    for (int i = 0; i < 40; ++i) {
        const BlobID blob = BlobID::random();
        const MomentPostRecord own = post(me(), now() - i, QStringLiteral("p"), imagesPayload({blob}));
        const QString name = QStringLiteral("activity-%1.png").arg(i);
        ASSERT_TRUE(picture.save(QDir(model->vault().root()).filePath(name), "PNG"));
        attachment(own.postID, blob, 0, MomentAttachmentRecord::present, name);
        like(own.postID, carol, now() + i);
    }
    loadItems();
    runTask(moments().reloadMomentActivity());
    MomentActivityPopover popover(model.get(), &thumbnails, nullptr, [](PostID) {});
    MomentActivityList* list = popover.list();
    ASSERT_EQ(list->rows().size(), 40u);
    // Without a known post and a picture path the rows would ask for nothing, and a count of zero
    // later on would prove nothing.
    ASSERT_TRUE(list->rows()[20].post && !list->rows()[20].post->imagePaths.isEmpty());
    popover.show();
    QScrollBar* bar = popover.findChild<QScrollArea*>()->verticalScrollBar();
    // Lets the first rows finish their pictures, so that what is counted later comes from the rows
    // scrolled to.
    ASSERT_TRUE(waitUntil([&] { return bar->maximum() > 0 && thumbnails.decodingCount() == 0; }));

    // Each case looks at rows whose pictures no case has loaded yet.
    const struct {
        const char* name;
        std::function<int()> position;
        std::function<void()> leave;
    } cases[] = {
        {"scrolled back", [&] { return bar->maximum() / 2; }, [&] { bar->setValue(0); }},
        {"popover hidden", [&] { return bar->maximum(); }, [&] { popover.hide(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Shows it again for the second case, and changes nothing where it is still open.
        popover.show();
        {
            // Held, the decoders return nothing the rows asked for before the rows leave.
            ThreadPoolHold hold(&thumbnails.decoders());
            bar->setValue(c.position());
            // Paints the visible rows now instead of on a later event; it is on being painted that
            // they ask for pictures.
            list->grab(list->visibleRegion().boundingRect());
            ASSERT_GT(thumbnails.decodingCount(), 0);
            c.leave();
            // The decoders are still held at this point, so the count can fall to zero only by the
            // requests being taken back, not by their being finished.
            EXPECT_EQ(thumbnails.decodingCount(), 0);
        }
        ASSERT_TRUE(waitUntil([&] { return thumbnails.decodingCount() == 0; }));
        bar->setValue(0);
    }
}

} // namespace
} // namespace tessarin::test

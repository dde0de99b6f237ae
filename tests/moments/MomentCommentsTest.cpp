/*
 * Checks how a post's comments are worded, laid out, managed, deleted and sent from a cell. Clicks
 * are aimed at rectangles of the computed layout, and the cell's controller turns them into a
 * popover, a reply target or a deletion. Open inputs, drafts and running sends live in an
 * interaction state outside the cell, so they can outlast it. Deletions and sends are coroutines
 * that can wait on a gate, which lets a test inspect the state in between. The layout tests count
 * the characters laid out instead of measuring time.
 */
#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/TextHead.h"
#include "Tessarin/Moments/MacMomentInteractionState.h"
#include "Tessarin/Moments/MomentCell.h"
#include "Tessarin/Moments/MomentCellController.h"
#include "Tessarin/Moments/MomentCellText.h"
#include "Tessarin/Moments/MomentCommentManagePopover.h"

#include "TessarinCore/Connection/Wakeup.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/moments/LongComments.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QWidget>

namespace tessarin {
namespace {

// The text is fixed to 好看, which the wording and clipboard checks rely on. Leaving out replyTo
// makes a comment on the post itself, and attested = false gives the row a marker.
MomentCommentItem comment(QString id, QString author, bool mine, std::optional<QString> replyTo = std::nullopt,
                          bool attested = true)
{
    MomentCommentItem item;
    item.id = std::move(id);
    item.authorName = std::move(author);
    item.authorIsMe = mine;
    item.replyToName = std::move(replyTo);
    item.text = QStringLiteral("好看");
    item.attested = attested;
    return item;
}

// The id is the same for every post built here, so post({}, {}).id can stand for the id of the
// post in the cell. createdAt is the current time, so two calls need not give equal items.
MomentItem post(QStringList likes, QList<MomentCommentItem> comments)
{
    MomentItem item;
    item.id = QStringLiteral("0123456789abcdef0123456789abcdef");
    item.authorName = QStringLiteral("小王");
    item.createdAt = QDateTime::currentDateTimeUtc();
    item.text = QStringLiteral("今天天气不错");
    item.signatureVerified = true;
    item.likes = std::move(likes);
    item.comments = std::move(comments);
    return item;
}

TEST(MomentCellTextTest, CommentLinesNameTheRepliedPersonAndLikesKeepTheirOrder)
{
    // Whether the optional holds a value decides the wording, not whether the name has characters:
    // an empty name still gives the reply form.
    const struct {
        const char* name;
        std::optional<QString> replyTo;
        QString expected;
    } cases[] = {
        {"a comment on the post", std::nullopt, QStringLiteral("小李: 好看")},
        {"a reply", QStringLiteral("小王"), QStringLiteral("小李 回复 小王: 好看")},
        {"a reply to an empty name", QString(), QStringLiteral("小李 回复 : 好看")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MomentCellText::comment(comment(QStringLiteral("c"), QStringLiteral("小李"), false, c.replyTo)), c.expected);
    }
    // Names are joined as they come, commas inside a name included.
    EXPECT_EQ(MomentCellText::likes(post({QStringLiteral("甲"), QStringLiteral("乙, 丙"), QStringLiteral("丁")}, {})),
              QStringLiteral("甲, 乙, 丙, 丁"));
}

// A cell on a plain host whose comment deletion waits for the test.
class MomentCommentsFixture : public ::testing::Test {
protected:
    static constexpr int width = 600;
    // The host and the interaction state are declared before the cell and so are destroyed after
    // it. The cell then detaches from its parent widget by itself, and the host does not try to
    // delete a child that is a member.
    QWidget host;
    MacMomentInteractionState interaction;
    MomentCell cell{nullptr, &interaction, &host};
    QStringList deletions;
    int contentChanges = 0;
    bool deleteResult = true;
    // Once true, a new deletion runs through without waiting on the gate.
    bool released = false;
    Wakeup gate;
    // The own comment sits in row 0 and the friend's in row 1; the index passed to clickComment()
    // or commentMenu() picks between them.
    const MomentCommentItem own = comment(QStringLiteral("c1"), QStringLiteral("我"), true);
    const MomentCommentItem friends = comment(QStringLiteral("c2"), QStringLiteral("小李"), false, QStringLiteral("我"));

    void SetUp() override
    {
        MomentCellActions actions;
        actions.onDeleteComment = [this](QString postID, QString commentID) { return deleteThrough(postID, commentID); };
        actions.onContentChanged = [this] { ++contentChanges; };
        cell.setActions(actions);
        cell.setItem(post({QStringLiteral("小李")}, {own, friends}));
    }
    void TearDown() override
    {
        // An open popover is closed here while the cell and host still exist, as the members are
        // destroyed after TearDown.
        if (cell.controller()->managePopover())
            cell.controller()->managePopover()->close();
    }
    // The ids are taken by value so that the coroutine frame keeps them across the wait. The call
    // is recorded before the wait, so a test can count a deletion that is still running, and
    // deleteResult is read only after it.
    QCoro::Task<bool> deleteThrough(QString postID, QString commentID)
    {
        deletions.append(postID + QLatin1Char(' ') + commentID);
        if (!released)
            co_await gate.wait();
        co_return deleteResult;
    }
    // Lets the waiting deletion finish and runs the event loop until the controller has none left.
    // The flag stays set, so deletions started afterwards in the same test do not wait.
    void settle()
    {
        released = true;
        gate.wakeAll();
        while (cell.controller()->deletingComment())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    // The layout is computed afresh for each click, so the point follows rows that have moved
    // since the last one.
    void clickComment(int index) { cell.click(cell.layout(width).commentRows.at(index).rect.center(), width); }
    // Separators become "-" so that a comparison covers their position as well as the entries.
    static QStringList actionTexts(QMenu* menu)
    {
        QStringList texts;
        for (QAction* action : menu->actions())
            texts.append(action->isSeparator() ? QStringLiteral("-") : action->text());
        return texts;
    }
};

TEST_F(MomentCommentsFixture, ThePanelHoldsLikesCommentsAndTheInputInTheItemsOrder)
{
    const MomentCommentItem unconfirmed = comment(QStringLiteral("c3"), QStringLiteral("小张"), false, std::nullopt, false);
    const struct {
        const char* name;
        QStringList likes;
        QList<MomentCommentItem> comments;
        bool commenting;
        bool panel, likesLine, divider, bar;
    } cases[] = {
        {"nothing to show", {}, {}, false, false, false, false, false},
        {"only the open input", {}, {}, true, true, false, false, true},
        {"likes alone have no divider", {QStringLiteral("小李")}, {}, false, true, true, false, false},
        {"comments alone", {}, {own, friends, unconfirmed}, false, true, false, false, false},
        {"likes over comments and the input", {QStringLiteral("小李")}, {own, friends, unconfirmed}, true, true, true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The interaction state is shared by all rows of the table, so an input opened by an
        // earlier row has to be closed first.
        interaction.close();
        cell.setItem(post(c.likes, c.comments));
        if (c.commenting)
            cell.controller()->startComment(nullptr);
        const MomentCellLayout layout = cell.layout(width);
        EXPECT_EQ(layout.panel.has_value(), c.panel);
        EXPECT_EQ(layout.likesLine.has_value(), c.likesLine);
        EXPECT_EQ(layout.likesDivider.has_value(), c.divider);
        EXPECT_EQ(layout.commentBar.has_value(), c.bar);
        ASSERT_EQ(layout.commentRows.size(), c.comments.size());
        // The first row must lie below this line. Without a divider that is one pixel above the
        // panel, so that a row starting exactly at the panel's top still passes the strict
        // comparison.
        int top = layout.likesDivider ? layout.likesDivider->bottom() : (layout.panel ? layout.panel->top() - 1 : 0);
        for (int i = 0; i < layout.commentRows.size(); ++i) {
            // One row per comment, top to bottom in the item's order, each inside the panel.
            EXPECT_GT(layout.commentRows[i].rect.top(), top);
            top = layout.commentRows[i].rect.bottom();
            EXPECT_TRUE(layout.panel->contains(layout.commentRows[i].rect));
            // The marker belongs to comments that are not attested, here just the one from 小张.
            EXPECT_EQ(layout.commentRows[i].marker.has_value(), !c.comments[i].attested);
        }
        // After the loop, top is the bottom of the last comment. If there are no comments it still
        // holds its starting value, so the input is then checked against the divider or the
        // panel's top.
        if (layout.commentBar) {
            EXPECT_GT(layout.commentBar->top(), top) << "the input ends the panel";
        }
    }
}

TEST_F(MomentCommentsFixture, AClickOnAnOwnCommentOffersCopyAndDeleteAndOnAnotherOpensAReply)
{
    EXPECT_EQ(MomentCell::commentHint(own), QString::fromUtf8("管理这条评论"));
    EXPECT_EQ(MomentCell::commentHint(friends), QString::fromUtf8("回复这条评论"));

    clickComment(0);
    ASSERT_EQ(cell.controller()->managingComment(), own);
    ASSERT_TRUE(cell.controller()->managePopover());
    ASSERT_TRUE(cell.controller()->managePopover()->deleteButton());
    // Known old content makes sure that the text found afterwards comes from the copy button.
    QApplication::clipboard()->setText(QStringLiteral("old"));
    cell.controller()->managePopover()->copyButton()->click();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("好看")) << "only the text, no name";
    EXPECT_FALSE(cell.controller()->managingComment());
    EXPECT_FALSE(interaction.commentTarget);

    // Copying closed the popover and ended the managing state, so the row is clicked again to
    // reach the delete button.
    clickComment(0);
    ASSERT_TRUE(cell.controller()->managePopover());
    cell.controller()->managePopover()->deleteButton()->click();
    EXPECT_FALSE(cell.controller()->managingComment());
    EXPECT_EQ(deletions, QStringList{post({}, {}).id + QStringLiteral(" c1")}) << "deleted at once, no second question";
    // Rows ignore clicks while a deletion runs, so it has to end before the next click can open a
    // reply.
    settle();

    clickComment(1);
    EXPECT_FALSE(cell.controller()->managingComment());
    ASSERT_TRUE(interaction.commentTarget);
    // The target pairs the post's id with the comment's id, so it tells a reply to this comment
    // from a comment on the post.
    EXPECT_EQ(*interaction.commentTarget, (MacMomentCommentTarget{post({}, {}).id, QStringLiteral("c2")}));
    EXPECT_EQ(interaction.replyToName, QStringLiteral("小李"));
    EXPECT_TRUE(cell.showsCommentBar());
}

TEST_F(MomentCommentsFixture, TheSecondaryMenuOffersDeleteOnlyForOwnCommentsAndRestsDuringADeletion)
{
    const struct {
        int index;
        QStringList entries;
    } cases[] = {{0, {QStringLiteral("复制"), QStringLiteral("-"), QStringLiteral("删除")}}, {1, {QStringLiteral("复制")}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        // The menu gets the host as parent but is owned by the unique_ptr, which destroys it at
        // the end of the pass, before the host goes.
        std::unique_ptr<QMenu> menu(cell.controller()->commentMenu(c.index).makeMenu(&host));
        ASSERT_TRUE(menu);
        EXPECT_EQ(actionTexts(menu.get()), c.entries);
    }

    std::unique_ptr<QMenu> menu(cell.controller()->commentMenu(0).makeMenu(&host));
    // Delete is the last entry, as the table above has checked. Triggering it starts the deletion,
    // which then waits on the gate, so the next checks see it running.
    menu->actions().last()->trigger();
    EXPECT_EQ(deletions.size(), 1);
    EXPECT_TRUE(cell.controller()->deletingComment());
    EXPECT_FALSE(cell.controller()->commentMenu(0).makeMenu(&host)) << "no menu while a deletion runs";
    settle();
    EXPECT_TRUE(cell.controller()->commentMenu(0).makeMenu(&host));
}

TEST_F(MomentCommentsFixture, ARefusedDeletionKeepsTheCommentAndShowsTheError)
{
    deleteResult = false;
    cell.controller()->deleteComment(own);
    ASSERT_TRUE(cell.controller()->deletingComment());
    // While it runs: a second deletion and clicks on the rows do nothing.
    cell.controller()->deleteComment(own);
    // Row 0 would open the popover and row 1 a reply, so the two clicks cover both ways a row can
    // react.
    clickComment(0);
    clickComment(1);
    EXPECT_FALSE(cell.controller()->managingComment());
    EXPECT_FALSE(interaction.commentTarget);
    settle();

    EXPECT_EQ(deletions.size(), 1);
    EXPECT_EQ(contentChanges, 1) << "the page hears of it whatever the outcome";
    // A refusal leaves the cell's item as it was, with both comments.
    EXPECT_EQ(cell.item().comments.size(), 2);
    EXPECT_EQ(cell.controller()->commentDeletionError(), QString::fromUtf8("请检查网络后重试。评论内容仍然保留。"));
    QMessageBox* alert = cell.controller()->commentDeletionAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->text(), QString::fromUtf8("评论删除失败"));
    EXPECT_EQ(alert->informativeText(), QString::fromUtf8("请检查网络后重试。评论内容仍然保留。"));
    ASSERT_EQ(alert->buttons().size(), 1);
    EXPECT_EQ(alert->buttons().first()->text(), QString::fromUtf8("好"));
    // Dismissing the alert is what clears the stored error, so the later check for no error is
    // about the second deletion.
    alert->buttons().first()->click();
    EXPECT_FALSE(cell.controller()->commentDeletionError());

    // settle() left the gate open, so this deletion runs to its end inside the call. That is why
    // the results are checked at once, with no event loop in between.
    deleteResult = true;
    cell.controller()->deleteComment(own);
    EXPECT_EQ(deletions.size(), 2);
    EXPECT_FALSE(cell.controller()->deletingComment());
    EXPECT_EQ(contentChanges, 2);
    EXPECT_FALSE(cell.controller()->commentDeletionError());
}

// The frame keeps copies of the two pointers, but the gate and the flag belong to the caller and
// must outlive the send. The flag is read once at the start: a send begun before the release waits
// for wakeAll(), a later one completes without suspending.
QCoro::Task<bool> gatedSend(Wakeup* gate, const bool* released)
{
    if (!*released)
        co_await gate->wait();
    co_return true;
}

// A comment in view was laid out to measure it and again, in colour, to draw it: a comment of
// 10,000 characters cost its first paint twice. It is drawn from the lines it was measured in, and
// laid out again only for the other appearance's colours.
TEST_F(MomentCommentsFixture, ACommentInViewIsLaidOutOnceForItsMeasureAndItsDrawing)
{
    const QList<MomentCommentItem> comments = test::longComments(1);
    cell.setItem(post({}, comments));
    // Asks for the layout first and then paints the whole cell at that height, so the character
    // count covers measuring as well as drawing.
    const auto painted = [&] {
        QImage image(width, cell.layout(width).height, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        cell.paint(painter, width);
        return image;
    };
    // The budget for one appearance is the length of a single comment. Laying it out once to
    // measure and again to draw would count twice that and fail.
    const qsizetype one = MomentCellText::commentLength(comments[0]);
    for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
        SCOPED_TRACE(appearance == Appearance::light ? "light" : "dark");
        host.setPalette(DesignTokens::palette(appearance));
        // Taken anew for each appearance, after the palette change, so dark gets its own budget
        // for the layout in its colours.
        const qsizetype before = cell.laidOutCommentCharacters();
        const QImage image = painted();
        EXPECT_LE(cell.laidOutCommentCharacters() - before, one);
        // The second paint must give the same picture, so saving the layout work may not change
        // what is drawn.
        EXPECT_EQ(painted(), image);
        EXPECT_LE(cell.laidOutCommentCharacters() - before, one) << "laid out again for the next paint";
    }
}

// A post with 1,000 comments of 10,000 characters froze the window for 9 s, and again on every
// resize: the cell laid every comment out to learn its height. It measures the first comments as
// far as an ordinary post's reach and those it draws; the rest are guessed until they are drawn.
TEST_F(MomentCommentsFixture, ManyLongCommentsAreLaidOutOnlyWhereTheyAreDrawn)
{
    const QList<MomentCommentItem> comments = test::longComments(1000);
    cell.setItem(post({}, comments));
    const qsizetype one = MomentCellText::commentLength(comments[0]);
    // The steps run on one cell and build on each other: each starts with whatever heights the
    // earlier ones left behind. Changing the width in between makes the wrapped lines, and so the
    // known heights, out of date.
    const struct {
        const char* name;
        int width;
        int shownComment; // the comment at the top of what is drawn
    } steps[] = {
        {"the top of the post", width, 0},
        {"its middle", width, 500},
        {"a narrower cell", width - 150, 500},
        {"wider again, near the end", width, 990},
    };
    constexpr int viewHeight = 800;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        // Read before the layout call, so the limit below covers the work of layout and paint
        // together.
        const qsizetype before = cell.laidOutCommentCharacters();
        const MomentCellLayout guessed = cell.layout(step.width);
        const int top = guessed.commentRows[step.shownComment].rect.top();
        QImage image(step.width, viewHeight, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&image);
        // paint() gets no view rectangle, so the painter's clip carries it. The clip is set before
        // the translation and therefore stays at the image's edges: with top at 5000, the image
        // shows the cell from 5000 to 5799.
        painter.setClipRect(0, 0, step.width, viewHeight);
        painter.translate(0, -top);
        cell.paint(painter, step.width);
        painter.end();
        QCoreApplication::processEvents();
        // The first comments up to three shown texts, and the few in view.
        EXPECT_LE(cell.laidOutCommentCharacters() - before, 3 * shownCharacterLimit + 4 * one);

        // What was drawn now has its true height.
        const MomentCellLayout measured = cell.layout(step.width);
        EXPECT_GE(test::expectDrawnCommentsMeasured(guessed, measured, comments, QRect(0, top, step.width, viewHeight)), 1);
        // QRect::bottom() is the last pixel row inside the rectangle, so 1 is added to get past
        // it. A panel with top 100 and height 50 has bottom 149, and the padding starts at 150.
        // This ties the cell's height to the measured rows and not to the earlier guesses.
        EXPECT_EQ(measured.height, measured.panel->bottom() + 1 + MomentCellLayout::verticalPadding);
    }
}

// An ordinary post keeps every comment at its true height from the first layout on.
TEST_F(MomentCommentsFixture, AnOrdinaryPostsCommentsAllHaveTheirTrueHeights)
{
    // Two long comments are followed by 60 short replies. Every third of those is attested, so 20
    // have no marker and 40 have one, and both kinds of row are measured.
    QList<MomentCommentItem> comments = test::longComments(2);
    for (int i = 0; i < 60; ++i)
        comments.append(comment(QString::number(i), QStringLiteral("小张"), false, QStringLiteral("小李"), i % 3 == 0));
    cell.setItem(post({QStringLiteral("小李")}, comments));
    // Nothing is painted between the two widths, so the heights have to come from the layout
    // alone.
    for (const int at : {width, width / 2}) {
        SCOPED_TRACE(at);
        const MomentCellLayout layout = cell.layout(at);
        ASSERT_EQ(layout.commentRows.size(), comments.size());
        for (qsizetype i = 0; i < comments.size(); ++i) {
            // The expected height is computed at the width this row really gives its text, not at
            // the cell's width.
            const QRect text = layout.commentRows[i].text;
            EXPECT_EQ(text.height(), MomentCellText::commentHeight(comments[i], text.width())) << i;
        }
    }
}

// A post that leaves the page while its comment is sending takes its cell along; the send must
// still settle the page's state, or that target could never be sent to again.
TEST(MomentCellSendTest, ASendOutlivingItsCellStillClearsItsTarget)
{
    QWidget host;
    MacMomentInteractionState interaction;
    Wakeup gate;
    bool released = false;
    int sends = 0;
    // Declared outside both cells, as the callback is handed to each of them and refers to locals
    // of the test.
    MomentCellActions actions;
    // Not a coroutine lambda: the closure dies with the cell while the send still runs.
    actions.onComment = [&](QString, QString, std::optional<QString>) {
        ++sends;
        return gatedSend(&gate, &released);
    };
    const MomentItem item = post({}, {});
    // The input is opened before the draft is edited, because editDraft() is given no target of
    // its own. The draft goes to the shared state and not to the cell.
    const auto startSend = [&](MomentCell& cell) {
        cell.setActions(actions);
        cell.setItem(item);
        cell.controller()->startComment(nullptr);
        interaction.editDraft(QStringLiteral("好看"));
        cell.controller()->sendComment();
    };
    // Created with new so that it can be destroyed in the middle of the test, while its send waits
    // on the gate.
    auto* leaving = new MomentCell(nullptr, &interaction, &host);
    startSend(*leaving);
    ASSERT_EQ(sends, 1);
    ASSERT_EQ(interaction.sending.size(), 1);
    delete leaving;

    // Setting the flag along with waking the gate also lets the second cell's send run without
    // waiting.
    released = true;
    gate.wakeAll();
    ASSERT_TRUE(test::waitUntil([&] { return interaction.sending.isEmpty(); }));
    EXPECT_FALSE(interaction.commentTarget) << "the successful send closes the input it came from";
    EXPECT_TRUE(interaction.drafts.isEmpty());

    // Another cell with the same post and the same state. Its send goes to the same target as the
    // first, so a second call shows that the target is free again.
    MomentCell returning(nullptr, &interaction, &host);
    startSend(returning);
    EXPECT_EQ(sends, 2) << "the post's next comment is sent";
}

} // namespace
} // namespace tessarin

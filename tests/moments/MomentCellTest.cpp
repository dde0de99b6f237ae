/*
 * Exercises a post's cell at three levels: pure layout and text functions, painted pixels, and
 * clicks or controller calls that end in page callbacks. Fixture tests share one cell on a host
 * widget, where the interaction state and the recorded calls carry results from step to step.
 * Rects must be taken from a layout made after the last change, because controls come and go with
 * state. A deletion is a coroutine held at a gate, so a test can look at the running state before
 * letting it finish.
 */
#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/TextHead.h"
#include "Tessarin/Design/WrappedLayout.h"
#include "Tessarin/Moments/MacMomentInteractionState.h"
#include "Tessarin/Moments/MomentCell.h"
#include "Tessarin/Moments/MomentCellController.h"
#include "Tessarin/Moments/MomentCellLayout.h"
#include "Tessarin/Moments/MomentCellText.h"

#include "TessarinCore/Connection/Wakeup.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QImage>
#include <QMessageBox>
#include <QPainter>
#include <QScopeGuard>
#include <QWidget>

#include <cmath>

namespace tessarin {
namespace {

// Every item gets the same id, so handing over a second one reads as a change to the same post. A
// test that needs another post has to use another id.
MomentItem post(bool mine, bool verified, QString text = QStringLiteral("今天天气不错"))
{
    MomentItem item;
    item.id = QStringLiteral("0123456789abcdef0123456789abcdef");
    item.authorName = mine ? QStringLiteral("我") : QStringLiteral("小王");
    item.authorIsMe = mine;
    item.createdAt = QDateTime::currentDateTimeUtc();
    item.text = std::move(text);
    item.signatureVerified = verified;
    return item;
}

// A cell on a plain host, with callbacks that record what reaches the page.
class MomentCellFixture : public ::testing::Test {
protected:
    // Layouts, clicks and paints in one step have to use the same width, or a rect's center would
    // be looked up in a different arrangement.
    static constexpr int width = 600;
    // The host and the interaction state are declared before the cell, which is built with
    // pointers to both. Members are destroyed in reverse order, so both outlive it.
    QWidget host;
    MacMomentInteractionState interaction;
    MomentCell cell{nullptr, &interaction, &host};
    QStringList calls;
    // Read when the deletion finishes, not when it starts, so a test may set it at any time before
    // settleDeletion().
    bool deleteResult = true;
    bool deletionReleased = false;
    Wakeup deletionGate;

    void SetUp() override
    {
        MomentCellActions actions;
        actions.onLike = [this](QString postID, bool liked) { calls.append(QStringLiteral("like %1 %2").arg(postID).arg(liked)); };
        // A plain lambda that returns the member coroutine's task. The coroutine frame then holds
        // the fixture pointer and its own copy of the id, and doesn't depend on the lambda staying
        // alive.
        actions.onDelete = [this](QString postID) { return deleteThrough(postID); };
        cell.setActions(actions);
    }
    // The call is recorded before the first suspension, so it shows up in the list while the
    // deletion is still waiting at the gate.
    QCoro::Task<bool> deleteThrough(QString postID)
    {
        calls.append(QStringLiteral("delete ") + postID);
        if (!deletionReleased)
            co_await deletionGate.wait();
        co_return deleteResult;
    }
    // Lets a waiting deletion finish and returns once the controller no longer reports one. The
    // flag is set before the wake-up, so a deletion that reaches the check afterwards passes
    // straight through; it stays set for the rest of the test. Events are processed in short
    // rounds because the result may come back through the event loop.
    void settleDeletion()
    {
        deletionReleased = true;
        deletionGate.wakeAll();
        while (cell.controller()->deletingPost())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    // Finds a button by its exact text, and gives null both when there is no dialog and when no
    // button matches. A test that expects null must therefore assert the dialog first.
    QAbstractButton* dialogButton(const QString& text) const
    {
        if (!cell.controller()->deletionDialog())
            return nullptr;
        for (QAbstractButton* button : cell.controller()->deletionDialog()->buttons())
            if (button->text() == text)
                return button;
        return nullptr;
    }
    // A missing rect becomes a point outside the cell, so the click misses and the next
    // expectation fails instead of an empty optional being read.
    QPoint centerOf(const std::optional<QRect>& rect) const { return rect ? rect->center() : QPoint(-1, -1); }
};

// Inputs come first, then expectations. Rows are filled by position, so the field order matters.
// withDetail serves as both: it sets the callback and is the expected presence of the detail
// button.
struct ShapeCase {
    const char* name;
    bool mine;
    bool verified;
    bool allowsOwnerDeletion;
    bool withDetail;
    QString text;
    bool expectDelete;
    bool expectSignatureLabel;
    bool expectText;
    QString expectHint;
};

TEST_F(MomentCellFixture, WhatTheCellShowsFollowsAuthorSignaturePageAndText)
{
    // The first two rows differ only in whether the page allows deletion, and the third allows it
    // for someone else's post, so the delete button needs both authorship and the page's consent.
    // The third row is also the only one without a detail callback, which turns the hint into the
    // one about commenting.
    const ShapeCase cases[] = {
        {"own post where owners may delete", true, true, true, true, QStringLiteral("hi"), true, false, true, "查看动态详情"},
        {"own post on a page without deletion", true, true, false, true, QStringLiteral("hi"), false, false, true, "查看动态详情"},
        {"a friend's post", false, true, true, false, QStringLiteral("hi"), false, false, true, "评论这条动态"},
        {"unverified post without text", false, false, true, true, QString(), false, true, false, "查看动态详情"},
    };
    for (const ShapeCase& c : cases) {
        SCOPED_TRACE(c.name);
        cell.setItem(post(c.mine, c.verified, c.text));
        cell.setAllowsOwnerDeletion(c.allowsOwnerDeletion);
        MomentCellActions actions;
        if (c.withDetail)
            actions.onOpenDetail = [] {};
        // Actions are replaced as a whole: the third row passes an empty set and must lose the
        // detail button the second row had.
        cell.setActions(actions);
        const MomentCellLayout layout = cell.layout(width);
        EXPECT_EQ(layout.deleteButton.has_value(), c.expectDelete);
        EXPECT_EQ(layout.detailButton.has_value(), c.withDetail);
        EXPECT_EQ(layout.signatureLabel.has_value(), c.expectSignatureLabel);
        EXPECT_EQ(layout.text.has_value(), c.expectText);
        EXPECT_FALSE(layout.panel) << "no likes, comments or open input";
        EXPECT_EQ(cell.headerHint(), c.expectHint);
        // The more button stays at the trailing edge whatever else the row holds.
        EXPECT_EQ(layout.moreButton.right(), width - MomentCellLayout::horizontalPadding - 1);
    }
}

// The time shows whole in any interface language: an English weekday ("Wednesday") is wider
// than the date the label was sized for, and was cut.
TEST_F(MomentCellFixture, TheTimeLabelIsAsWideAsItsText)
{
    const QLocale previous;
    // Set up before the default changes, so the old locale also comes back when a failed ASSERT
    // leaves the test early. Otherwise later tests would run in English.
    const auto restore = qScopeGuard([&] { QLocale::setDefault(previous); });
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    MomentCellActions actions;
    actions.onOpenDetail = [] {};
    cell.setActions(actions);
    const QFontMetrics small(MomentCellText::smallFont());
    // Nine days in a row contain every weekday name at least once, whatever day the test runs on.
    for (int days = 0; days <= 8; ++days) {
        MomentItem item = post(false, true);
        item.createdAt = QDateTime::currentDateTime().addDays(-days);
        cell.setItem(item);
        const QString shown = DesignTokens::listTimestamp(item.createdAt);
        SCOPED_TRACE(shown.toStdString());
        const MomentCellLayout layout = cell.layout(width);
        EXPECT_GE(layout.time.width(), small.horizontalAdvance(shown));
        ASSERT_TRUE(layout.detailButton);
        // The button has to start beyond the label's edge, so a wide time moves it along instead
        // of running underneath it.
        EXPECT_GT(layout.detailButton->left(), layout.time.right());
    }
}

TEST(MomentCellLayoutTest, MenuAndGridWidthsFollowTheSpace)
{
    // A space of 200 gives 156, which is 44 less; 30 is too little and gives 0 rather than a
    // negative width; 1000 stops at the upper bound of 190.
    EXPECT_EQ(MomentCellLayout::menuWidth(30), 0);
    EXPECT_EQ(MomentCellLayout::menuWidth(200), 156);
    EXPECT_EQ(MomentCellLayout::menuWidth(1000), 190);
    EXPECT_EQ(MomentCellLayout::imageGridWidth(0, 400), 0);
    // 168 is 42% of 400. The same share of 1000 would be 420, so the next line shows the cap of
    // 240.
    EXPECT_EQ(MomentCellLayout::imageGridWidth(1, 400), 168);
    EXPECT_EQ(MomentCellLayout::imageGridWidth(1, 1000), 240);
    EXPECT_EQ(MomentCellLayout::imageGridWidth(4, 1000), 283); // two sides of 140 and one gap
    EXPECT_EQ(MomentCellLayout::imageGridWidth(3, -5), 0);
}

// A post's video is a square tile as wide as a single image, whatever the video's shape (it was
// drawn a third taller than wide, cropping a landscape video to a portrait strip), with its length.
TEST(MomentCellLayoutTest, TheVideoTileIsASquareWithItsLength)
{
    // One width below the single image's cap and one above it, giving tiles with sides of 168 and
    // 240.
    for (const double media : {400.0, 1000.0}) {
        SCOPED_TRACE(media);
        MomentItem item;
        item.video = MomentVideoItem{};
        // A landscape shape, so a tile that followed the video's proportions would fail the check
        // for equal sides.
        item.video->width = 320;
        item.video->height = 240;
        MomentCellLayout::Options options;
        options.width = 1200;
        options.mediaContentWidth = media;
        const MomentCellLayout layout = MomentCellLayout::make(item, options);
        ASSERT_TRUE(layout.video);
        EXPECT_EQ(layout.video->width(), int(MomentCellLayout::imageGridWidth(1, media)));
        EXPECT_EQ(layout.video->height(), layout.video->width());
    }
    EXPECT_EQ(MomentCellText::videoDuration(2000), QStringLiteral("0:02"));
    // Part seconds are dropped, not rounded: 65,999 ms counts as 65 s, hence 1:05. Minutes aren't
    // carried into hours, so 3,600,000 ms reads 60:00.
    EXPECT_EQ(MomentCellText::videoDuration(65999), QStringLiteral("1:05"));
    EXPECT_EQ(MomentCellText::videoDuration(3600000), QStringLiteral("60:00"));
    // A friend's descriptor may carry any length.
    EXPECT_EQ(MomentCellText::videoDuration(-65000), QStringLiteral("0:00"));
    EXPECT_EQ(MomentCellText::videoDuration(-1), QStringLiteral("0:00"));
}

// A peer's post, comment or name of any length is cut to the shown length before it is laid out
// (a 400,000-character text took 0.2 s per layout); short ones stay as they are.
TEST(MomentCellLayoutTest, HugeTextsAndNamesAreCutBeforeLayout)
{
    const QString huge(400'000, QLatin1Char('w'));
    // The ellipsis is added after the limit, so a cut text is one character longer than
    // shownCharacterLimit.
    const QString cut = QString(shownCharacterLimit, QLatin1Char('w')) + QChar(0x2026);
    struct Case {
        QString given;
        QString shown;
    };
    for (const Case& c : {Case{huge, cut}, Case{QStringLiteral("短"), QStringLiteral("短")}}) {
        // The same string goes into every field, so one expected value covers them all. With a
        // single like, the likes line is just that name, without a separator.
        MomentItem item = post(false, true, c.given);
        item.authorName = c.given;
        item.likes = {c.given};
        MomentCommentItem comment;
        comment.authorName = c.given;
        comment.replyToName = c.given;
        comment.text = c.given;
        item.comments = {comment};
        EXPECT_EQ(MomentCellText::body(item), c.shown);
        EXPECT_EQ(MomentCellText::authorName(item), c.shown);
        EXPECT_EQ(MomentCellText::likes(item), c.shown);
        const QString line = MomentCellText::comment(comment);
        // Only the two ends of the line are compared, which leaves the wording between the names
        // open. A failure prints the size, not the text.
        EXPECT_TRUE(line.startsWith(c.shown + QLatin1Char(' '))) << line.size();
        EXPECT_TRUE(line.endsWith(QStringLiteral(": ") + c.shown)) << line.size();
        EXPECT_EQ(MomentCellText::commentLayout(comment, 300)->text(), line);

        MomentCellLayout::Options options;
        options.width = 600;
        options.showsPanel = true;
        const MomentCellLayout layout = MomentCellLayout::make(item, options);
        ASSERT_TRUE(layout.text);
        // The height must match that of the cut text at the same width, which shows that the
        // layout measured the short form and not the full one.
        EXPECT_EQ(layout.text->height(), wrappedHeight(c.shown, MomentCellText::bodyFont(), layout.text->width()));
    }
}

// A post's text breaks between words (the cell once broke "wonderful" into "wond" and "erful"),
// and only a run no line can hold (a peer's word of 10,000 letters) is broken anywhere.
TEST(MomentCellLayoutTest, TextsBreakBetweenWordsAndALongRunAnywhere)
{
    const QFont body = MomentCellText::bodyFont();
    // Six letters rounded up to a whole pixel: six fit on a line and a seventh doesn't.
    const int column = int(QFontMetricsF(body).horizontalAdvance(QStringLiteral("xxxxxx"))) + 1;
    MomentCellLayout::Options options;
    // Adds back everything beside the text, so that exactly the wanted column is left for it; the
    // assertion on the width below checks this sum.
    options.width = MomentCellLayout::horizontalPadding * 2 + MomentCellLayout::avatarSize + MomentCellLayout::avatarSpacing + column;
    const double lineHeight = QFontMetricsF(body).height();
    struct Case {
        QString text;
        long lines;
    };
    // Broken between words, the first text needs three lines, since "xx xxxxxx" is too wide for
    // one. Broken anywhere, its 12 characters would fit in about two. A count of 0 marks the case
    // where only a lower bound is checked: 10,000 / 7 gives at least 1,428 lines, while six
    // letters a line would make about 1,667.
    for (const Case& c : {Case{QStringLiteral("xx xxxxxx xx"), 3}, Case{QString(10'000, QLatin1Char('x')), 0}}) {
        const MomentCellLayout layout = MomentCellLayout::make(post(false, true, c.text), options);
        ASSERT_TRUE(layout.text);
        ASSERT_EQ(layout.text->width(), column);
        const long lines = std::lround(layout.text->height() / lineHeight);
        if (c.lines > 0)
            EXPECT_EQ(lines, c.lines);
        else
            EXPECT_GE(lines, c.text.size() / 7);
    }
}

// A post's and a comment's line breaks start new lines, as their author wrote them.
TEST(MomentCellLayoutTest, LineBreaksInPostsAndCommentsStartNewLines)
{
    MomentCellLayout::Options options;
    options.width = 600;
    options.showsPanel = true;
    const double lineHeight = QFontMetricsF(MomentCellText::bodyFont()).height();
    // Each text must come out as three lines: a carriage return with its line feed counts as one
    // break, and an empty line in the middle keeps its height.
    for (const QString& text : {QStringLiteral("一\n二\n三"), QStringLiteral("一\r\n二\r\n三"), QStringLiteral("一\n\n三")}) {
        const MomentCellLayout layout = MomentCellLayout::make(post(false, true, text), options);
        ASSERT_TRUE(layout.text);
        EXPECT_NEAR(layout.text->height(), 3 * lineHeight, 2) << text.size();

        MomentCommentItem comment;
        comment.authorName = QStringLiteral("小李");
        comment.text = text;
        // The author's name shares the first line with the text, so a comment has as many lines as
        // the post.
        EXPECT_EQ(MomentCellText::commentLayout(comment, 300)->lineCount(), 3) << text.size();
    }
}

// A cell keeps its texts laid out between paints: after its post, its width or the appearance
// changed it paints what a new cell of the same post paints.
TEST_F(MomentCellFixture, APaintAfterAChangeShowsWhatAFreshCellShows)
{
    const auto painted = [](const MomentCell& painter, int atWidth) {
        QImage image(atWidth, painter.layout(atWidth).height, QImage::Format_ARGB32_Premultiplied);
        // A new QImage has undefined contents, so without the fill two equal paints could differ
        // wherever nothing is drawn.
        image.fill(Qt::transparent);
        QPainter onto(&image);
        painter.paint(onto, atWidth);
        return image;
    };
    MomentItem item = post(false, true, QStringLiteral("第一条动态"));
    MomentCommentItem comment;
    comment.authorName = QStringLiteral("小李");
    comment.text = QStringLiteral("写得好");
    comment.attested = true;
    item.comments = {comment};
    item.likes = {QStringLiteral("小李")};
    item.link = MomentLinkPayload{QStringLiteral("https://example.com/a"), QStringLiteral("一篇文章的标题"),
                                  QStringLiteral("文章的摘要"), std::nullopt};
    cell.setItem(item);
    // The image is thrown away; this paint is here so that the cell has laid out the old texts
    // before they change.
    painted(cell, width);

    // The id and the numbers of likes and comments stay the same, so only the contents tell the
    // cell that its kept texts are out of date.
    MomentItem changed = item;
    changed.text = QStringLiteral("改过的动态");
    changed.comments[0].text = QStringLiteral("改过的评论");
    changed.likes = {QStringLiteral("小张")};
    // The longer title also changes the height, so a stale layout would show in the image's size
    // as well as in its pixels.
    changed.link->title = QStringLiteral("改过的标题，长得要折成两行才放得下，").repeated(3);
    changed.link->summary = QStringLiteral("改过的摘要");
    struct Case {
        const char* name;
        MomentItem item;
        int width;
        Appearance appearance;
    };
    // The cases build on each other: the second changes only the width from 600 to 300, and the
    // third only the appearance, so the name in the trace tells which change was missed.
    for (const Case& c : {Case{"the post", changed, width, Appearance::light}, Case{"the width", changed, width / 2, Appearance::light},
                          Case{"the appearance", changed, width / 2, Appearance::dark}}) {
        SCOPED_TRACE(c.name);
        host.setPalette(DesignTokens::palette(c.appearance));
        cell.setItem(c.item);
        QWidget freshHost;
        freshHost.setPalette(DesignTokens::palette(c.appearance));
        // Shares the interaction state with the old cell, so an open menu or input can't be what
        // makes the two images differ.
        MomentCell fresh{nullptr, &interaction, &freshHost};
        fresh.setItem(c.item);
        EXPECT_EQ(painted(cell, c.width), painted(fresh, c.width));
    }
}

TEST_F(MomentCellFixture, TheMenuLikesAndClosesAndMovesBetweenPosts)
{
    MomentItem item = post(false, true);
    cell.setItem(item);
    MomentCellLayout layout = cell.layout(width);
    cell.click(layout.moreButton.center(), width);
    EXPECT_TRUE(cell.menuOpen());
    // The like button exists only while the menu is open, so the layout from before the click
    // can't be used here.
    layout = cell.layout(width);
    ASSERT_TRUE(layout.likeButton);
    cell.click(layout.likeButton->center(), width);
    // The flag is the state wanted after the press, with true written as 1: a post not yet liked
    // sends 1, and the liked one below sends 0.
    EXPECT_EQ(calls, QStringList{QStringLiteral("like %1 1").arg(item.id)});
    EXPECT_FALSE(cell.menuOpen());

    // Liked already: the menu offers to take the like back.
    item.likedByMe = true;
    cell.setItem(item);
    cell.controller()->toggleActions();
    cell.controller()->like();
    EXPECT_EQ(calls.last(), QStringLiteral("like %1 0").arg(item.id));

    // Another post's menu replaces this one; commenting opens the input under this post.
    cell.controller()->toggleActions();
    // The interaction state holds a single open post, so opening the menu for another id closes
    // this cell's without the cell being told.
    interaction.toggleActionMenu(QStringLiteral("other"));
    EXPECT_FALSE(cell.menuOpen());
    cell.controller()->startComment(nullptr);
    // Starting a comment also closes the menu that was open for the other post.
    EXPECT_FALSE(interaction.openPostID);
    EXPECT_TRUE(cell.showsCommentBar());
    EXPECT_TRUE(cell.layout(width).commentBar) << "the panel holds just the input";
}

TEST_F(MomentCellFixture, DeletingAnOwnPostAsksFirstAndShowsAFailure)
{
    cell.setItem(post(true, true));
    cell.setAllowsOwnerDeletion(true);
    cell.click(centerOf(cell.layout(width).deleteButton), width);
    ASSERT_TRUE(cell.controller()->deletionDialog());
    EXPECT_EQ(cell.controller()->deletionDialog()->text(), QString::fromUtf8("删除这条朋友圈？"));
    EXPECT_EQ(cell.controller()->deletionDialog()->informativeText(), QString::fromUtf8("删除后，这条动态及其赞和评论将从朋友圈中移除。"));
    EXPECT_TRUE(calls.isEmpty()) << "nothing is deleted before the confirmation";

    deleteResult = false;
    // The click runs the deletion up to the closed gate and returns, which is why the running
    // state can be checked on the next line.
    dialogButton(QStringLiteral("删除"))->click();
    EXPECT_TRUE(cell.controller()->deletingPost());
    // A second confirmation while the first deletion runs is ignored.
    cell.controller()->deletePost();
    settleDeletion();
    // One entry for two confirmations: the second never reached the callback.
    EXPECT_EQ(calls.size(), 1);
    EXPECT_EQ(cell.controller()->postDeletionError(), QString::fromUtf8("删除失败，请重试。"));
    EXPECT_TRUE(cell.layout(width).deletionError);

    // Pressing delete again clears the error; cancelling deletes nothing.
    cell.controller()->requestDeletion();
    // The old error goes as soon as the question is asked again, before any answer is given.
    EXPECT_FALSE(cell.controller()->postDeletionError());
    dialogButton(QStringLiteral("取消"))->click();
    EXPECT_EQ(calls.size(), 1);
}

TEST_F(MomentCellFixture, AFriendsPostCannotBeDeletedEvenWhenAsked)
{
    cell.setItem(post(false, true));
    // The page allows deletion here, so authorship alone is what has to prevent it.
    cell.setAllowsOwnerDeletion(true);
    cell.controller()->requestDeletion();
    ASSERT_TRUE(cell.controller()->deletionDialog());
    // The dialog still opens but offers no delete button. The direct deletePost() call that
    // follows checks that the controller refuses by itself, without relying on the button being
    // absent.
    EXPECT_FALSE(dialogButton(QStringLiteral("删除")));
    cell.controller()->deletePost();
    // The gate is still closed, so a deletion that had started would be waiting there and show up
    // as running.
    EXPECT_FALSE(cell.controller()->deletingPost());
    EXPECT_TRUE(calls.isEmpty());
}

} // namespace
} // namespace tessarin

/*
 * Checks the values behind a post's cell without a widget or a model: image grid entries, comment
 * targets as hash keys, the interaction state and the thumbnail lifecycle. The interaction state
 * runs through a fixed path: openCommentInput chooses a target, editDraft writes its draft,
 * startSend marks it as sending and reconcile settles the outcome. The helpers send() and finish()
 * split that path in two, so a test can edit, close or reopen the input in between. Drafts,
 * failures and running sends are kept per target, while commentTarget names the one input that is
 * open.
 */
#include "Tessarin/Model/MomentItem.h"
#include "Tessarin/Moments/MacMomentInteractionState.h"
#include "Tessarin/Moments/MomentImageGridEntry.h"
#include "Tessarin/Moments/MomentThumbnailLifecycle.h"

#include <gtest/gtest.h>

#include <QSet>

namespace tessarin {
namespace {

// The space in the file name turns into %20 in the expected ids, which shows that they use the
// encoded address.
QList<QUrl> files(int count)
{
    QList<QUrl> urls;
    for (int i = 0; i < count; ++i)
        urls.append(QUrl::fromLocalFile(QStringLiteral("/media/p %1.jpg").arg(i)));
    return urls;
}

QStringList blobs(int count)
{
    QStringList ids;
    for (int i = 0; i < count; ++i)
        ids.append(QStringLiteral("b%1").arg(i));
    return ids;
}

struct GridCase {
    const char* name;
    int ready;
    // May be negative, which has to give the same cells as zero.
    qint64 pending;
    int failed;
    // An id is the kind and the index within that kind, followed by the file address for a ready
    // cell or the blob id for a failed one.
    QStringList expectedIDs;
};

TEST(MomentImageGridEntryTest, CellsFollowTheRoomLeftByReadyThenPendingImages)
{
    const QString first = files(1)[0].toString(QUrl::FullyEncoded);
    // The grid holds nine cells. With 4 ready, 3 pending and 5 failed, the ready ones leave 5
    // places, the pending ones take 3 of them and 2 remain for failed ones. Room goes to pending
    // first, yet the failed cells are listed before the pending ones.
    const GridCase cases[] = {
        {"nothing", 0, 0, 0, {}},
        {"twelve present fill the grid", 12, 4, 3,
         {QStringLiteral("ready:0:") + first, "ready:1:file:///media/p%201.jpg", "ready:2:file:///media/p%202.jpg",
          "ready:3:file:///media/p%203.jpg", "ready:4:file:///media/p%204.jpg", "ready:5:file:///media/p%205.jpg",
          "ready:6:file:///media/p%206.jpg", "ready:7:file:///media/p%207.jpg", "ready:8:file:///media/p%208.jpg"}},
        {"pending before failed", 4, 3, 5,
         {"ready:0:" + first, "ready:1:file:///media/p%201.jpg", "ready:2:file:///media/p%202.jpg",
          "ready:3:file:///media/p%203.jpg", "failed:0:b0", "failed:1:b1", "pending:0", "pending:1", "pending:2"}},
        {"negative pending counts as none", 0, -1, 2, {"failed:0:b0", "failed:1:b1"}},
        {"pending alone are capped", 0, 20, 0,
         {"pending:0", "pending:1", "pending:2", "pending:3", "pending:4", "pending:5", "pending:6", "pending:7",
          "pending:8"}},
    };
    for (const GridCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<MomentImageGridEntry> cells = MomentImageGridEntry::entries(files(c.ready), c.pending, blobs(c.failed));
        QStringList ids;
        QSet<QString> unique;
        for (const MomentImageGridEntry& cell : cells) {
            ids.append(cell.id());
            unique.insert(cell.id());
        }
        EXPECT_EQ(ids, c.expectedIDs);
        // Ids may not repeat within a grid; the set drops duplicates, so a repeated id would make
        // it smaller than the list.
        EXPECT_EQ(unique.size(), ids.size());
    }
}

TEST(MomentImageGridEntryTest, ReadyCellsCarryTheirFileAndFailedCellsTheirBlob)
{
    const QList<MomentImageGridEntry> cells = MomentImageGridEntry::entries(files(1), 0, {QStringLiteral("bad")});
    ASSERT_EQ(cells.size(), 2);
    EXPECT_EQ(cells[0], MomentImageGridEntry::ready(0, files(1)[0]));
    EXPECT_EQ(cells[1], MomentImageGridEntry::failed(0, QStringLiteral("bad")));
    // Same kind and index but another blob: equality has to look at the blob too.
    EXPECT_NE(cells[1], MomentImageGridEntry::failed(0, QStringLiteral("other")));
}

TEST(MacMomentCommentTargetTest, ACommentOnThePostAndRepliesAreDistinctKeys)
{
    const MacMomentCommentTarget post{QStringLiteral("p"), std::nullopt};
    const MacMomentCommentTarget replyA{QStringLiteral("p"), QStringLiteral("a")};
    // A reply id that is present but empty still differs from having no reply id.
    const MacMomentCommentTarget replyEmpty{QStringLiteral("p"), QString()};
    QSet<MacMomentCommentTarget> targets{post, replyA, replyEmpty, MacMomentCommentTarget{QStringLiteral("p"), QStringLiteral("a")}};
    // Four targets go in and two of them are equal, so three remain; this needs the hash and the
    // equality to agree.
    EXPECT_EQ(targets.size(), 3);
    EXPECT_NE(post, replyEmpty);
}

class InteractionStateTest : public ::testing::Test {
protected:
    MacMomentInteractionState state;
    const QString postID = QStringLiteral("post");

    MomentCommentItem comment(const QString& id, const QString& author)
    {
        MomentCommentItem item;
        item.id = id;
        item.authorName = author;
        return item;
    }
    // Needs an open input to write the draft to and a text that is not blank, since startSend
    // returns nothing for a blank draft.
    MacMomentInteractionState::SendStart send(const QString& text)
    {
        state.editDraft(text);
        auto start = state.startSend(postID);
        EXPECT_TRUE(start.has_value());
        return *start;
    }
    // Hands back the draft and presentationID recorded at the start of the send. Comparing them
    // with the present ones is how a later edit or a reopened input can be told apart. No failure
    // text means success.
    void finish(const MacMomentInteractionState::SendStart& start, std::optional<QString> failure = std::nullopt)
    {
        state.reconcile(start.target.postID, start.target.replyToID, start.draft, start.presentationID, failure);
    }
};

TEST_F(InteractionStateTest, TheActionMenuTogglesAndMovesAndClosesAnyInput)
{
    state.openCommentInput(postID, nullptr);
    // Opening another post's menu also drops the comment target, so a menu and an input are not
    // open together.
    state.toggleActionMenu(QStringLiteral("other"));
    EXPECT_EQ(state.openPostID, QStringLiteral("other"));
    EXPECT_FALSE(state.commentTarget);
    state.toggleActionMenu(postID);
    EXPECT_EQ(state.openPostID, postID);
    state.toggleActionMenu(postID);
    EXPECT_FALSE(state.openPostID);
}

TEST_F(InteractionStateTest, AnUnchangedDraftIsRemovedAfterSuccessAndTheInputCloses)
{
    state.openCommentInput(postID, nullptr);
    // The text to send is trimmed, while finish() returns start.draft; the surrounding blanks must
    // not make the draft look edited.
    const auto start = send(QStringLiteral("  hello \n"));
    EXPECT_EQ(start.trimmed, QStringLiteral("hello"));
    EXPECT_TRUE(state.sending.contains(start.target));
    finish(start);
    EXPECT_FALSE(state.drafts.contains(start.target));
    EXPECT_FALSE(state.commentTarget);
    EXPECT_TRUE(state.sending.isEmpty());
}

TEST_F(InteractionStateTest, ADraftEditedDuringTheSendSurvivesSuccess)
{
    state.openCommentInput(postID, nullptr);
    const auto start = send(QStringLiteral("hello"));
    // The stored draft is now "hello again" while the send carries "hello"; clearing it on success
    // would lose what was typed meanwhile.
    state.editDraft(QStringLiteral("hello again"));
    finish(start);
    EXPECT_EQ(state.drafts.value(start.target), QStringLiteral("hello again"));
}

TEST_F(InteractionStateTest, AnInputReopenedDuringTheSendStaysOpen)
{
    state.openCommentInput(postID, nullptr);
    const auto start = send(QStringLiteral("hello"));
    // The target is the same after reopening, so it cannot tell the two openings apart; finish()
    // still carries the presentationID of the first. The draft was not edited and is removed all
    // the same.
    state.close();
    state.openCommentInput(postID, nullptr);
    finish(start);
    EXPECT_EQ(state.commentTarget, start.target);
    EXPECT_FALSE(state.drafts.contains(start.target));
}

TEST_F(InteractionStateTest, AFailedSendKeepsInputAndDraftUntilTheNextSendStarts)
{
    state.openCommentInput(postID, nullptr);
    const auto start = send(QStringLiteral("hello"));
    EXPECT_FALSE(state.startSend(postID)) << "a second send of a running target";
    finish(start, QStringLiteral("评论发送失败，请重试"));
    EXPECT_EQ(state.commentTarget, start.target);
    EXPECT_EQ(state.drafts.value(start.target), QStringLiteral("hello"));
    EXPECT_EQ(state.failures.value(start.target), QStringLiteral("评论发送失败，请重试"));
    // The failure ended the earlier send, so the target may send again, and starting clears the
    // old message.
    ASSERT_TRUE(state.startSend(postID));
    EXPECT_FALSE(state.failures.contains(start.target));
}

TEST_F(InteractionStateTest, RepliesToTwoCommentsKeepTwoDraftsAndABlankDraftSendsNothing)
{
    const MomentCommentItem a = comment(QStringLiteral("a"), QStringLiteral("Ann"));
    const MomentCommentItem b = comment(QStringLiteral("b"), QStringLiteral("Bo"));
    state.openCommentInput(postID, &a);
    EXPECT_EQ(state.replyToName, QStringLiteral("Ann"));
    state.editDraft(QStringLiteral("to a"));
    const QUuid first = state.presentationID;
    state.openCommentInput(postID, &b);
    EXPECT_NE(state.presentationID, first);
    state.editDraft(QStringLiteral(" \n "));
    EXPECT_FALSE(state.startSend(postID));
    EXPECT_EQ(state.drafts.value({postID, QStringLiteral("a")}), QStringLiteral("to a"));
    // The blank draft is refused for sending but stays stored beside the reply to the first
    // comment.
    EXPECT_EQ(state.drafts.size(), 2);
}

TEST(MomentThumbnailLifecycleTest, OnlyAReappearanceStartsANewGeneration)
{
    MomentThumbnailLifecycle lifecycle;
    lifecycle.appear();
    // A copy taken as a snapshot: a second appear() without a disappear() between must leave the
    // value equal to it.
    const MomentThumbnailLifecycle shown = lifecycle;
    lifecycle.appear();
    EXPECT_EQ(lifecycle, shown);
    lifecycle.disappear();
    lifecycle.appear();
    EXPECT_EQ(lifecycle.generation, shown.generation + 1);
    EXPECT_TRUE(lifecycle.isVisible);
}

} // namespace
} // namespace tessarin

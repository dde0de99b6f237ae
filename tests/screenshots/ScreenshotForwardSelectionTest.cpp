/*
 * Checks the selection that decides which conversations a screenshot is forwarded to, and the
 * texts shown for it. Each test fills a table of titles, builds a selection that looks names up in
 * it, ticks conversations with toggle and, where sending matters, plays a run between beginRun and
 * endRun. Nothing is really sent: the test itself hands in each outcome through noteResult. The
 * checks cover ordering, counts, button titles, failures and which name is used after a rename.
 */
#include "Tessarin/Screenshots/Forward/ScreenshotForwardSelection.h"

#include <QHash>
#include <gtest/gtest.h>

namespace tessarin::test {
namespace {

// Conversations with titles the test can change, as the model's titles change.
struct Titles {
    QHash<ConversationID, QString> names;
    ConversationID add(const QString& title)
    {
        const ConversationID id = ConversationID::random();
        names.insert(id, title);
        return id;
    }
    ScreenshotForwardSelection selection()
    {
        // The lambda captures this, so the Titles object has to outlive the selection. It reads
        // the table when it is called, so a title changed later shows through.
        return ScreenshotForwardSelection([this](const ConversationID& id) { return names.value(id); });
    }
};

TEST(ScreenshotForwardSelection, PendingGoesInNameOrderAndFailuresInCodePointOrder)
{
    Titles titles;
    const ConversationID ten = titles.add(QStringLiteral("用户10"));
    const ConversationID two = titles.add(QStringLiteral("用户2"));
    const ConversationID lower = titles.add(QStringLiteral("bob"));
    const ConversationID upper = titles.add(QStringLiteral("Alice"));
    ScreenshotForwardSelection s = titles.selection();
    // Ticked in exactly the reverse of the expected order, so keeping the order of ticking would
    // not pass.
    for (const ConversationID& id : {ten, two, lower, upper})
        s.toggle(id, titles.names.value(id));
    // As a file browser orders names: letter case ignored, digit runs by value.
    EXPECT_EQ(s.pendingIDs(), (QList<ConversationID>{upper, lower, two, ten}));
    s.beginRun();
    for (const ConversationID& id : {upper, lower, two, ten})
        s.noteResult(id, false);
    s.endRun();
    // Code-point order: capitals before small letters, "1" before "2".
    EXPECT_EQ(s.failedSelectedIDs(), (QList<ConversationID>{upper, lower, ten, two}));
    EXPECT_EQ(s.failureLine(), QStringLiteral("发送失败：Alice、bob、用户10、用户2"));
}

TEST(ScreenshotForwardSelection, TextsFollowTheState)
{
    Titles titles;
    const ConversationID a = titles.add(QStringLiteral("家人"));
    const ConversationID b = titles.add(QStringLiteral("同事"));
    const ConversationID c = titles.add(QStringLiteral("朋友"));
    ScreenshotForwardSelection s = titles.selection();
    // One row changes the shared selection and gives both texts expected afterwards. The rows
    // build on each other, so their order matters.
    struct Step {
        std::function<void()> change;
        const char* status;
        const char* button;
    };
    const std::vector<Step> steps{
        {[] {}, "已选择 0 个会话", "发送"},
        {[&] { s.toggle(a, QStringLiteral("家人")); }, "已选择 1 个会话", "发送（1）"},
        {[&] { s.toggle(b, QStringLiteral("同事")); s.toggle(c, QStringLiteral("朋友")); }, "已选择 3 个会话", "发送（3）"},
        {[&] { s.beginRun(); s.beginSending(a); }, "已选择 3 个会话", "发送中…"},
        {[&] {
             // Two of three succeed: the failed one stays selected as the 1 still to send, and the
             // button offers to retry it.
             s.noteResult(a, true);
             s.noteResult(b, false);
             s.noteResult(c, true);
             s.endRun();
         },
         "已发送 2 个会话，待发送 1 个", "重试发送（1）"},
        // Unticking the failed one leaves nothing to send.
        {[&] { s.toggle(b, QStringLiteral("同事")); }, "已发送 2 个会话，待发送 0 个", "完成"},
        // A sent conversation cannot be unticked.
        {[&] { s.toggle(a, QStringLiteral("家人")); }, "已发送 2 个会话，待发送 0 个", "完成"},
    };
    for (size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i);
        steps[i].change();
        EXPECT_EQ(s.statusText(), QString::fromUtf8(steps[i].status));
        EXPECT_EQ(s.sendButtonTitle(), QString::fromUtf8(steps[i].button));
    }
    EXPECT_TRUE(s.isFailed(b)); // the row still says its last send failed
    // The failure line names only failures that are still selected, so the unticked one is left
    // out although it stays marked as failed.
    EXPECT_TRUE(s.failureLine().isEmpty());
    // While a run goes, taps change nothing.
    s.toggle(b, QStringLiteral("同事"));
    // The failed conversation has just been ticked again, so a tap obeyed during the run would
    // leave it unselected.
    s.beginRun();
    s.toggle(b, QStringLiteral("同事"));
    EXPECT_TRUE(s.isSelected(b));
}

TEST(ScreenshotForwardSelection, ANameIsTheOneShownWhenTapped)
{
    Titles titles;
    const ConversationID id = titles.add(QStringLiteral("旧名字"));
    const ConversationID untapped = titles.add(QStringLiteral("别的"));
    ScreenshotForwardSelection s = titles.selection();
    s.toggle(id, QStringLiteral("旧名字"));
    // Both titles change after the tick. The ticked conversation keeps the name handed to toggle,
    // while the untapped one is looked up again.
    titles.names[id] = QStringLiteral("新名字");
    titles.names[untapped] = QStringLiteral("改了");
    s.beginRun();
    s.beginSending(id);
    EXPECT_EQ(s.progressText(), QStringLiteral("正在发送给 旧名字…"));
    s.noteResult(id, false);
    s.endRun();
    EXPECT_EQ(s.failureLine(), QStringLiteral("发送失败：旧名字"));
    EXPECT_EQ(s.failedNames(), QStringLiteral("旧名字"));
    EXPECT_EQ(s.recipientName(untapped), QStringLiteral("改了"));
    EXPECT_TRUE(s.progressText().isEmpty());
}

} // namespace
} // namespace tessarin::test

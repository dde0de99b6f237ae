/*
 * Puts a comment input bar through its states with no page around it. The fixture acts as the
 * host: it stores the text the bar reports and counts the requests to send, so a test can compare
 * what the bar shows with what it told its owner. State goes in through setters or simulated key
 * presses and is read back from the bar's child widgets. Both submit() and the Return key lead to
 * the same send callback.
 */
#include "Tessarin/Design/Emoji/EmojiListStore.h"
#include "Tessarin/Editor/MessageEditor.h"
#include "Tessarin/Moments/MomentCommentBar.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace tessarin {
namespace {

// A bar whose host keeps the draft and counts the sends it is asked for.
class MomentCommentBarFixture : public ::testing::Test {
protected:
    QTemporaryDir folder;
    // Members are built from top to bottom and destroyed in reverse, so the folder must precede
    // the settings, the settings the emoji lists, and the lists the bar that refers to them. An
    // ini file in the temporary folder keeps stored user settings out of the test.
    QSettings settings{folder.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat};
    EmojiListStore emojiLists{&settings};
    MomentCommentBar bar{emojiLists};
    QString draft;
    int sends = 0;

    void SetUp() override
    {
        bar.setOnTextChanged([this](const QString& text) { draft = text; });
        bar.setOnSend([this] { ++sends; });
        bar.resize(400, MomentCommentBar::heightFor(400, std::nullopt));
        // isVisible() is false for children of a hidden window, so the label checks need the bar
        // shown.
        bar.show();
    }
    // The editor applies insertions on its next turn.
    void turn()
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
};

TEST_F(MomentCommentBarFixture, SendIsOfferedOnlyForANonBlankDraftWhileNoSendRuns)
{
    // Blank and empty differ: spaces and newlines hide the placeholder, because there is text, yet
    // still block sending.
    const struct {
        const char* name;
        QString text;
        bool sending;
        bool canSend;
        bool placeholder;
        QString label;
    } cases[] = {
        {"empty", QString(), false, false, true, QStringLiteral("发送")},
        {"only spaces and newlines", QStringLiteral("  \n "), false, false, false, QStringLiteral("发送")},
        {"a word", QStringLiteral("好"), false, true, false, QStringLiteral("发送")},
        {"a word being sent", QStringLiteral("好"), true, false, false, QStringLiteral("发送中…")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sends = 0;
        bar.setText(c.text);
        bar.setSending(c.sending);
        EXPECT_EQ(bar.blocked(), !c.canSend);
        EXPECT_EQ(bar.sendButton()->isEnabled(), c.canSend);
        EXPECT_EQ(bar.sendButton()->text(), c.label);
        EXPECT_EQ(bar.placeholderLabel()->isVisible(), c.placeholder);
        EXPECT_EQ(bar.editor()->isEnabled(), !c.sending);
        EXPECT_EQ(bar.emojiButton()->isEnabled(), !c.sending);
        // Calling submit() directly bypasses the disabled button, so the blocked rows show that
        // the bar itself refuses to send.
        bar.submit();
        EXPECT_EQ(sends, c.canSend ? 1 : 0);
    }
}

TEST_F(MomentCommentBarFixture, ThePlaceholderNamesThePersonRepliedTo)
{
    // A missing name means a comment on the post, while an empty one still counts as a reply. The
    // name with %2 must come through literally and not be taken as a QString::arg place marker.
    const std::pair<std::optional<QString>, QString> cases[] = {
        {std::nullopt, QStringLiteral("评论")},
        {QStringLiteral("小李"), QStringLiteral("回复 小李:")},
        {QStringLiteral("%2 50%"), QStringLiteral("回复 %2 50%:")},
        {QString(), QStringLiteral("回复 :")},
    };
    for (const auto& [name, expected] : cases) {
        bar.setReplyToName(name);
        EXPECT_EQ(bar.placeholderLabel()->text(), expected);
        EXPECT_EQ(bar.editor()->accessibleName(), expected);
    }
}

TEST_F(MomentCommentBarFixture, ReturnSendsShiftReturnBreaksTheLineAndTheHostGetsEveryEdit)
{
    QTest::keyClicks(bar.editor(), QStringLiteral("ab"));
    EXPECT_EQ(draft, QStringLiteral("ab"));
    EXPECT_EQ(bar.text(), QStringLiteral("ab"));
    QTest::keyClick(bar.editor(), Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(sends, 0);
    EXPECT_EQ(draft, QStringLiteral("ab\n"));
    QTest::keyClick(bar.editor(), Qt::Key_Return);
    EXPECT_EQ(sends, 1);
    EXPECT_EQ(draft, QStringLiteral("ab\n")) << "the bar never clears the host's draft";

    bar.setSending(true);
    QTest::keyClick(bar.editor(), Qt::Key_Return);
    EXPECT_EQ(sends, 1);
    bar.setSending(false);
    // Backspace removes the line break that Shift+Return added, which also shows that editing
    // works again after the send.
    QTest::keyClick(bar.editor(), Qt::Key_Backspace);
    EXPECT_EQ(draft, QStringLiteral("ab"));
    bar.editor()->selectAll();
    QTest::keyClick(bar.editor(), Qt::Key_Delete);
    EXPECT_EQ(draft, QString()) << "an emptied draft is written too";
}

TEST_F(MomentCommentBarFixture, EachEmojiPickIsInsertedOnceAndClosesThePanel)
{
    bar.setShowingEmoji(true);
    ASSERT_TRUE(bar.showingEmoji());
    bar.insertEmoji(QStringLiteral("😀"));
    EXPECT_FALSE(bar.showingEmoji());
    turn();
    // The first insertion has been applied by now, so two picks must give exactly two emoji, with
    // none lost or doubled.
    bar.insertEmoji(QStringLiteral("😀"));
    turn();
    EXPECT_EQ(draft, QStringLiteral("😀😀"));
    EXPECT_FALSE(bar.placeholderLabel()->isVisible());
    EXPECT_TRUE(bar.sendButton()->isEnabled());
}

TEST_F(MomentCommentBarFixture, AnErrorStaysAboveTheInputAndMakesRoomForItself)
{
    const QString error = QStringLiteral("评论发送失败，请重试");
    bar.setErrorMessage(error);
    // Starting a send does not hide the error; it goes when the host sets nullopt.
    bar.setSending(true);
    EXPECT_TRUE(bar.errorLabel()->isVisible());
    EXPECT_EQ(bar.errorLabel()->text(), error);
    EXPECT_GT(MomentCommentBar::heightFor(400, error), MomentCommentBar::heightFor(400, std::nullopt));
    bar.setErrorMessage(std::nullopt);
    EXPECT_FALSE(bar.errorLabel()->isVisible());
}

} // namespace
} // namespace tessarin

/*
 * Drives the add-a-friend sheet through typing, submitting, failing and closing. Most tests
 * replace the add with a coroutine of the fixture that records the ID, may raise a banner and
 * returns a preset answer, so the sheet's reaction can be checked without a real add. The last
 * test leaves the callback unset and looks at the conversation the model selects.
 */
#include "tests/contacts/ContactsFixture.h"

#include "Tessarin/Contacts/NewConversationSheet.h"
#include "TessarinCore/Crypto/Conversation.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace tessarin::test {
namespace {

class NewConversationSheetTest : public ContactsFixture {
protected:
    // A sheet whose add is recorded and answered by `answer`.
    std::unique_ptr<NewConversationSheet> makeSheet()
    {
        auto sheet = std::make_unique<NewConversationSheet>(model.get());
        // The callback captures the fixture, so a sheet must not outlive the test that made it.
        sheet->setAddFriend([this](QString id) { return recordAdd(std::move(id)); });
        return sheet;
    }
    // Takes the ID by value so that it lives in the coroutine's frame across the suspension. A
    // banner, if set, is raised before the answer is returned, so the sheet can find it when the
    // add fails.
    QCoro::Task<bool> recordAdd(QString id)
    {
        requested.append(id);
        // Even a zero wait suspends, which gives the tests a moment in which the sheet is still
        // working.
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        if (raiseBanner)
            model->setBanner(AppBanner::warning(*raiseBanner));
        co_return answer;
    }
    QStringList requested;
    bool answer = false;
    std::optional<QString> raiseBanner;
};

TEST_F(NewConversationSheetTest, OnlyAThirtyTwoCharacterIdThatIsNotOwnStarts)
{
    auto sheet = makeSheet();
    const QString valid = UserID::random().hex();
    struct Case {
        QString text;
        bool allowed;
        bool ownMessage;
    };
    // The length and hex rules are tried one step off: 31 characters, 33, and 32 with a "g". Upper
    // case and outer white space are accepted. The user's own ID is refused with a message, but
    // its first 31 characters are merely incomplete and show none.
    const std::vector<Case> cases{{QString(), false, false},
                                  {valid.left(31), false, false},
                                  {valid + QStringLiteral("a"), false, false},
                                  {valid.left(31) + QStringLiteral("g"), false, false},
                                  {valid, true, false},
                                  {valid.toUpper(), true, false},
                                  {QStringLiteral("  ") + valid + QStringLiteral("\n"), true, false},
                                  {me().hex(), false, true},
                                  {me().hex().left(31), false, false}};
    for (const Case& c : cases) {
        sheet->field()->setText(c.text);
        EXPECT_EQ(sheet->startButton()->isEnabled(), c.allowed) << c.text.toStdString();
        EXPECT_EQ(!sheet->messageLabel()->isHidden(), c.ownMessage) << c.text.toStdString();
        if (c.ownMessage) {
            EXPECT_EQ(sheet->messageLabel()->text(), QStringLiteral("不能添加自己为朋友"));
        }
        if (!c.allowed) {
            // Calls submit() directly, since a disabled button alone would not stop the Return key
            // or another caller.
            sheet->submit();
            EXPECT_FALSE(sheet->isWorking());
        }
    }
    EXPECT_TRUE(requested.isEmpty());
}

TEST_F(NewConversationSheetTest, ReturnSubmitsTheTrimmedIdOnceAndSuccessCloses)
{
    answer = true;
    auto sheet = makeSheet();
    sheet->show();
    const QString valid = UserID::random().hex();
    sheet->field()->setText(QStringLiteral(" ") + valid + QStringLiteral("\n"));
    QTest::keyClick(sheet->field(), Qt::Key_Return);
    EXPECT_TRUE(sheet->isWorking());
    EXPECT_FALSE(sheet->startButton()->isEnabled());
    // Pressed while the first add is pending; the single entry in `requested` shows it was
    // ignored.
    QTest::keyClick(sheet->field(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !sheet->isWorking(); }));
    EXPECT_EQ(requested, QStringList{valid});
    EXPECT_EQ(sheet->result(), QDialog::Accepted);
    EXPECT_FALSE(sheet->isVisible());
}

TEST_F(NewConversationSheetTest, FailureTextComesOnlyFromTheBannerOfThisAdd)
{
    auto sheet = makeSheet();
    sheet->field()->setText(UserID::random().hex());
    // A banner that was already showing does not explain this failure.
    model->setBanner(AppBanner::warning(QStringLiteral("older")));
    sheet->submit();
    // `answer` is still false here, so the add fails without a banner of its own and the general
    // text must appear.
    ASSERT_TRUE(waitUntil([&] { return !sheet->isWorking(); }));
    EXPECT_EQ(sheet->messageLabel()->text(), QStringLiteral("添加失败，请重试"));
    // Its own banner does; a name with "%1" in it stays as the model wrote it.
    raiseBanner = QStringLiteral("无法建立会话：%1 不在");
    sheet->submit();
    ASSERT_TRUE(waitUntil([&] { return !sheet->isWorking(); }));
    EXPECT_EQ(sheet->messageLabel()->text(), QStringLiteral("无法建立会话：%1 不在"));
    EXPECT_TRUE(sheet->isVisible() || !sheet->result());
    // Any edit clears it.
    sheet->field()->setText(sheet->field()->text() + QStringLiteral(" "));
    EXPECT_TRUE(sheet->messageLabel()->isHidden());
}

TEST_F(NewConversationSheetTest, EscapeClosesWithoutAdding)
{
    auto sheet = makeSheet();
    sheet->show();
    sheet->field()->setText(UserID::random().hex());
    QTest::keyClick(sheet->field(), Qt::Key_Escape);
    EXPECT_EQ(sheet->result(), QDialog::Rejected);
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_TRUE(requested.isEmpty());
    EXPECT_EQ(sheet->size(), QSize(420, 240));
}

TEST_F(NewConversationSheetTest, TheModelReceivesTheTrimmedText)
{
    auto sheet = std::make_unique<NewConversationSheet>(model.get());
    const QString peer = UserID::random().hex();
    sheet->field()->setText(QStringLiteral("\t") + peer + QStringLiteral(" \n"));
    sheet->submit();
    ASSERT_TRUE(waitUntil([&] { return !sheet->isWorking(); }));
    // The direct conversation's ID is computed from both user IDs, so equality shows that the
    // white space was removed before the ID was used.
    EXPECT_EQ(model->selectedConversation(), Conversation::directID(me(), UserID::fromHex(peer)));
}

} // namespace
} // namespace tessarin::test

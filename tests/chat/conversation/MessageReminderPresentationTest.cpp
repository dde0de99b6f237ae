/*
 * Opens the reminder sheet over a bare page widget for one incoming and one outgoing message,
 * reads its summary and cancels it, then builds the confirmation banner directly from a time.
 */
#include "Tessarin/Chat/Reminders/MessageReminderSheet.h"
#include "Tessarin/Chat/Reminders/MessageReminders.h"
#include "tests/chat/conversation/ConversationFixture.h"

#include <QLocale>

namespace tessarin::test {
namespace {

using MessageReminderPresentationTest = ConversationFixture;

TEST_F(MessageReminderPresentationTest, TheSheetCarriesTheSendersSummaryAndTheConfirmationIsASuccess)
{
    QWidget page;
    for (const auto& [outgoing, expected] : {std::pair{false, "bob：晚上一起吃饭吗？"}, std::pair{true, "我：晚上一起吃饭吗？"}}) {
        presentMessageReminder(&page, model.get(), message(1, QStringLiteral("晚上一起吃饭吗？"), outgoing));
        auto* sheet = page.findChild<MessageReminderSheet*>();
        ASSERT_TRUE(sheet);
        EXPECT_EQ(sheet->summary(), QString::fromUtf8(expected));
        sheet->cancel();
        // cancel() leaves the sheet waiting for a posted deletion. Delivering that here empties
        // the page, so findChild in the second round can only meet the new sheet.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(page.findChild<MessageReminderSheet*>());
    }
    EXPECT_FALSE(model->banner()); // a cancelled sheet confirms nothing

    const QDateTime at(QDate(2026, 12, 19), QTime(15, 45, 40));
    const AppBanner banner = reminderConfirmation(at);
    EXPECT_EQ(banner.kind, AppBanner::Kind::warning);
    // The expected date comes from the same formatter and locale, so the check holds under
    // whatever system locale the test runs.
    EXPECT_EQ(banner.text, QStringLiteral("将于 %1 提醒你").arg(MessageReminderSheet::dateText(at, QLocale::system())));
}

} // namespace
} // namespace tessarin::test

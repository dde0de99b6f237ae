/*
 * Checks the sheet that sets a reminder for a message, from the times it offers to the request it
 * hands to a reminder center. Scheduling first asks for permission and then adds the request; when
 * both succeed, the sheet's callback gets the chosen date, and when either is refused, the reason
 * stays on the sheet and the callback is not run. Cancelling runs the same callback without a
 * date. A fake center holds the permission, the refusal and the requests added, and the tests set
 * or read these directly.
 */
#include "tests/model/ModelTestSupport.h"
#include "tests/support/AppearanceRestore.h"
#include "tests/support/AppearanceSwitchCases.h"
#include "tests/support/InkStrength.h"
#include "tests/support/RunTask.h"

#include "Tessarin/Chat/Reminders/MessageReminderSheet.h"
#include "Tessarin/Design/DesignTokens.h"

#include <QCoro/QCoroTimer>
#include <QLabel>

#include <gtest/gtest.h>

using namespace tessarin;
using namespace tessarin::test;

namespace {

// A center whose answers the tests choose: granted decides on the permission, and a refusal, when
// set, is thrown for any request whatever its date.
class FakeReminders final : public ReminderCenter {
public:
    bool granted = true;
    std::optional<QString> refusal;
    QList<Request> added;
    QCoro::Task<bool> requestAuthorization() override
    {
        // Even a wait of zero milliseconds suspends the coroutine until the event loop runs, so
        // the sheet has to cope with an answer that comes later.
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        co_return granted;
    }
    QCoro::Task<void> add(Request request) override
    {
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        // Thrown before the request is kept, so a refused one never appears in added.
        if (refusal)
            throw AddError(*refusal);
        added.append(request);
    }
    void removeAll() override { added.clear(); }
};

QStringList titles(const QList<MessageReminderSheet::Preset>& presets)
{
    QStringList result;
    for (const auto& preset : presets)
        result.append(preset.title);
    return result;
}

} // namespace

TEST(MessageReminderSheetTest, TonightIsOfferedOnlyBeforeEightInTheEvening)
{
    const QDate day(2026, 12, 17);
    // 19:59:59 is the last second at which tonight's 20:00 is still ahead; at 20:00:00 that preset
    // is gone.
    EXPECT_EQ(titles(MessageReminderSheet::presets(QDateTime(day, QTime(19, 59, 59)))),
              (QStringList{"30 分钟后", "1 小时后", "今晚 20:00", "明天 09:00"}));
    const QList<MessageReminderSheet::Preset> late = MessageReminderSheet::presets(QDateTime(day, QTime(20, 0)));
    EXPECT_EQ(titles(late), (QStringList{"30 分钟后", "1 小时后", "明天 09:00"}));
    // Without tonight's entry, tomorrow at 09:00 moves up from index 3 to 2.
    EXPECT_EQ(late[2].date, QDateTime(day.addDays(1), QTime(9, 0)));
    EXPECT_EQ(late[0].date, QDateTime(day, QTime(20, 30)));
}

// A preset's date reads in the locale's own order and words, not in one fixed pattern.
TEST(MessageReminderSheetTest, ThePresetDateReadsAsTheLocaleWritesIt)
{
    const QDateTime at(QDate(2026, 12, 21), QTime(15, 7));
    // The English time has U+202F, a narrow no-break space, before PM; an ordinary space there
    // would not compare equal.
    const struct {
        const char* locale;
        const char* text;
    } cases[] = {{"zh_CN", "12月21日 15:07"}, {"en_US", "Dec 21, 3:07\u202FPM"}};
    for (const auto& c : cases)
        EXPECT_EQ(MessageReminderSheet::dateText(at, QLocale(QString::fromLatin1(c.locale))), QString::fromUtf8(c.text))
            << c.locale;
}

// The preset dates and the note on keeping reminders are secondary texts: grey, never as strong
// as the black (white in dark) of the preset titles, also on a sheet already open when the
// appearance switches (the light grey is nearly black on the dark sheet).
TEST(MessageReminderSheetTest, TheDatesAndTheNoteAreDrawnInTheSecondaryGrey)
{
    AppearanceRestore restore;
    for (const AppearanceSwitchCase& c : appearanceSwitchCases) {
        SCOPED_TRACE(c.name);
        // The sheet is built under one appearance and drawn under the other, so a colour fixed
        // when the labels were made would show up as wrong.
        switchAppearance(c.madeIn);
        MessageReminderSheet sheet(ConversationID::random(), QStringLiteral("x"), [](auto) {},
                                   std::make_shared<FakeReminders>());
        sheet.show();
        QCoreApplication::processEvents(); // the rows made on showing show a turn later
        switchAppearance(c.shownIn);
        QList<const QLabel*> secondary;
        // Takes the last label found in each row, which holds only while a row creates its date
        // label after all its others.
        for (const QWidget* row : sheet.presetRows())
            secondary.append(row->findChildren<QLabel*>().constLast()); // the date, after the title
        for (const QLabel* label : sheet.findChildren<QLabel*>())
            if (label->text().startsWith(QStringLiteral("提醒保存在本机")))
                secondary.append(label);
        // One date for each row and the one note. The rows are counted on the sheet because
        // presets gives three or four of them by the time of day; a note whose wording no longer
        // matches fails here instead of going unchecked.
        ASSERT_EQ(secondary.size(), sheet.presetRows().size() + 1);
        expectInkedIn(sheet.grab().toImage(), &sheet, secondary, DesignTokens::secondaryLabel().resolve(c.shownIn));
    }
}

TEST(MessageReminderSheetTest, SchedulesToTheMinuteAndHandsTheExactDateBack)
{
    auto center = std::make_shared<FakeReminders>();
    const ConversationID conversation = ConversationID::random();
    QList<std::optional<QDateTime>> done;
    MessageReminderSheet sheet(conversation, QStringLiteral("晚上一起吃饭吗？"),
                               [&](std::optional<QDateTime> date) { done.append(date); }, center);
    const QDateTime chosen = QDateTime::currentDateTime().addSecs(1800);
    // The seconds are set to 40, so the date is never on a full minute and the cut to the minute
    // can be seen whenever the test runs.
    const QDateTime exact(chosen.date(), QTime(chosen.time().hour(), chosen.time().minute(), 40));
    runTask(sheet.schedule(exact));
    // The same date a second time is not merged with the first: there are two requests, each with
    // its own identifier, and two callbacks.
    runTask(sheet.schedule(exact));
    ASSERT_EQ(center->added.size(), 2);
    // This refers into the center's list, so nothing may be added or removed while it is in use.
    const ReminderCenter::Request& request = center->added.first();
    EXPECT_TRUE(request.identifier.startsWith(QStringLiteral("reminder-")));
    // Nine characters of prefix and 36 more, which the next line requires to be in upper case.
    EXPECT_EQ(request.identifier.size(), 9 + 36);
    EXPECT_EQ(request.identifier.mid(9), request.identifier.mid(9).toUpper());
    EXPECT_NE(request.identifier, center->added.last().identifier);
    EXPECT_EQ(request.title, QStringLiteral("消息提醒"));
    EXPECT_EQ(request.body, QStringLiteral("晚上一起吃饭吗？"));
    EXPECT_EQ(request.conversationID, conversation.hex());
    // The request loses the 40 seconds, while the callback below gets the date with them.
    EXPECT_EQ(request.minute, QDateTime(exact.date(), QTime(exact.time().hour(), exact.time().minute())));
    ASSERT_EQ(done.size(), 2);
    EXPECT_EQ(done.first(), exact);

    // Reports a missing date through the callback and leaves the reminders already added alone.
    sheet.cancel();
    EXPECT_EQ(done.last(), std::nullopt);
    EXPECT_EQ(center->added.size(), 2);
}

TEST(MessageReminderSheetTest, RefusalsStayOnTheSheetAndNothingIsDone)
{
    auto center = std::make_shared<FakeReminders>();
    int done = 0;
    MessageReminderSheet sheet(ConversationID::random(), QStringLiteral("x"), [&](auto) { ++done; }, center);
    // Without permission the request never gets to the center, which is why added is still empty
    // at the end.
    center->granted = false;
    runTask(sheet.schedule(QDateTime::currentDateTime().addSecs(600)));
    EXPECT_EQ(sheet.failure(), QStringLiteral("未获得通知权限，请在系统设置中允许 Tessarin 发送通知"));
    center->granted = true;
    // The center's words are shown as they are, with nothing put before them. The fake refuses
    // because of this text and not because the date below is past.
    center->refusal = QStringLiteral("提醒时间已过，请选择以后的时间。");
    runTask(sheet.schedule(QDateTime::currentDateTime().addSecs(-120)));
    EXPECT_EQ(sheet.failure(), QStringLiteral("提醒时间已过，请选择以后的时间。"));
    EXPECT_EQ(done, 0);
    EXPECT_TRUE(center->added.isEmpty());
}

TEST(MessageReminderSheetTest, TheDesktopCenterRefusesAMinuteThatHasPassed)
{
    auto center = ReminderCenter::desktop({});
    ReminderCenter::Request request;
    request.identifier = QStringLiteral("reminder-X");
    // 60 seconds back always lies in an earlier minute than the present one, wherever in the
    // minute the test starts.
    request.minute = QDateTime::currentDateTime().addSecs(-60);
    EXPECT_THROW(runTask(center->add(request)), ReminderCenter::AddError);
}

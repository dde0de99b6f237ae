#include "Tessarin/Chat/Reminders/MessageReminders.h"

#include "Tessarin/Chat/Reminders/MessageReminderSheet.h"
#include "Tessarin/Model/AppModel.h"

#include <QCoreApplication>
#include <QLocale>
#include <QPointer>

namespace tessarin {

namespace {

// Reminders live in this process: one center for all sheets, released when the application quits.
std::shared_ptr<ReminderCenter> reminderCenter(AppModel* model)
{
    static std::shared_ptr<ReminderCenter> center;
    if (!center) {
        QPointer<AppModel> guard(model);
        center = ReminderCenter::desktop([guard](const QString& conversation) {
            if (guard)
                guard->openConversation(conversation);
        });
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] { center.reset(); });
    }
    return center;
}

} // namespace

QString reminderSummary(const MessageRecord& message)
{
    if (message.body && !message.body->isEmpty())
        return *message.body;
    if (message.kind == QLatin1String("image"))
        return MessageReminderSheet::tr("[图片]");
    if (message.kind == QLatin1String("voice"))
        return MessageReminderSheet::tr("[语音]");
    if (message.kind == QLatin1String("callLog"))
        return MessageReminderSheet::tr("[语音通话]");
    return MessageReminderSheet::tr("[文件]");
}

void presentMessageReminder(QWidget* parent, AppModel* model, const MessageRecord& message)
{
    QPointer<AppModel> guard(model);
    MessageReminderSheet::present(
        parent, message.convID, reminderSummary(message),
        [guard](std::optional<QDateTime> date) {
            if (date && guard)
                guard->setBanner(AppBanner::warning(
                    QCoreApplication::translate("MessageReminderSheet", "已设置提醒：%1")
                        .arg(QLocale().toString(*date, QStringLiteral("MM-dd HH:mm")))));
        },
        reminderCenter(model));
}

} // namespace tessarin

#include "Tessarin/Chat/Reminders/MessageReminders.h"

#include "Tessarin/Chat/Conversation/ReminderSummary.h"
#include "Tessarin/Chat/Reminders/MessageReminderSheet.h"
#include "Tessarin/Model/AppModel.h"

#include <QCoreApplication>
#include <QLocale>
#include <QPointer>

namespace tessarin {

namespace {

// Reminders live in this process: one center for all sheets, released when the application quits.
// The application's notifications own it, so that clearing them removes the reminders too.
std::shared_ptr<ReminderCenter> reminderCenter(AppModel* model)
{
    if (std::shared_ptr<ReminderCenter> shared = model->notifications().reminders())
        return shared;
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

AppBanner reminderConfirmation(const QDateTime& date)
{
    // The sentence in the interface language, the date as the system writes it.
    return AppBanner::warning(QCoreApplication::translate("MessageReminderSheet", "将于 %1 提醒你")
                                  .arg(MessageReminderSheet::dateText(date, QLocale::system())));
}

void presentMessageReminder(QWidget* parent, AppModel* model, const MessageRecord& message)
{
    QPointer<AppModel> guard(model);
    const QString summary = model ? reminderSummary(message, model->contacts(), model->attachments())
                                  : reminderSummary(message, {}, {});
    MessageReminderSheet::present(
        parent, message.convID, summary,
        [guard](std::optional<QDateTime> date) {
            if (date && guard)
                guard->setBanner(reminderConfirmation(*date));
        },
        reminderCenter(model));
}

} // namespace tessarin

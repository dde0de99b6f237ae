#pragma once

#include "TessarinStorage/ChatStore/Records/MessageRecord.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>

namespace tessarin {

class ReminderCenter;

// The notification bridge as the model uses it: system notifications of received messages and
// the unread badge. The application hands the model the desktop's bridge; NoNotificationCenter,
// the model's default, shows nothing.
class NotificationCenter {
public:
    virtual ~NotificationCenter() = default;
    virtual QCoro::Task<void> requestAuthorization() = 0;
    virtual QCoro::Task<void> postMessageNotification(MessageRecord message, QString senderName,
                                                      QString conversationName, bool suppress, bool hidePreview) = 0;
    virtual QCoro::Task<void> removeDelivered(QString conversationIDHex) = 0;
    // Takes back the notification of one message, shown or not: it was recalled.
    virtual QCoro::Task<void> removeDeliveredMessage(QString messageIDHex) = 0;
    virtual QCoro::Task<void> setBadgeCount(qint64 count) = 0;
    virtual QCoro::Task<void> clearAll() = 0;
    // Called with the "convID" text of a notification the user opened.
    virtual void setOnOpenConversation(std::function<void(QString)> handler) = 0;
    // The message reminders, scheduled beside these notifications and removed with them by
    // clearAll(); none where the screens keep their own.
    virtual std::shared_ptr<ReminderCenter> reminders() const { return {}; }
};

class NoNotificationCenter final : public NotificationCenter {
public:
    QCoro::Task<void> requestAuthorization() override { co_return; }
    QCoro::Task<void> postMessageNotification(MessageRecord, QString, QString, bool, bool) override { co_return; }
    QCoro::Task<void> removeDelivered(QString) override { co_return; }
    QCoro::Task<void> removeDeliveredMessage(QString) override { co_return; }
    QCoro::Task<void> setBadgeCount(qint64) override { co_return; }
    QCoro::Task<void> clearAll() override { co_return; }
    void setOnOpenConversation(std::function<void(QString)>) override {}
};

} // namespace tessarin

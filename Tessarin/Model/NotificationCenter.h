#pragma once

#include "TessarinStorage/ChatStore/Records/MessageRecord.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>

namespace tessarin {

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
    virtual QCoro::Task<void> setBadgeCount(qint64 count) = 0;
    virtual QCoro::Task<void> clearAll() = 0;
    // Called with the "convID" text of a notification the user opened.
    virtual void setOnOpenConversation(std::function<void(QString)> handler) = 0;
};

class NoNotificationCenter final : public NotificationCenter {
public:
    QCoro::Task<void> requestAuthorization() override { co_return; }
    QCoro::Task<void> postMessageNotification(MessageRecord, QString, QString, bool, bool) override { co_return; }
    QCoro::Task<void> removeDelivered(QString) override { co_return; }
    QCoro::Task<void> setBadgeCount(qint64) override { co_return; }
    QCoro::Task<void> clearAll() override { co_return; }
    void setOnOpenConversation(std::function<void(QString)>) override {}
};

} // namespace tessarin

#pragma once

#include "Tessarin/Model/NotificationCenter.h"
#include "Tessarin/Platform/Notifications/DesktopNotifications.h"
#include "Tessarin/Platform/Notifications/ReminderCenter.h"
#include "Tessarin/Preferences/AppPreferenceValues.h"

#include <QHash>
#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>

namespace tessarin {

class AppPreferences;
class MessageTonePlayer;

// The model's link to the desktop's notifications: a received message becomes a notification
// as the preferences say at that moment, a click opens its conversation, and the launcher shows
// the unread count. The bridge remembers what it has shown, since the service cannot list it.
class NotificationBridge final : public QObject, public NotificationCenter {
    Q_OBJECT
    Q_PROPERTY(tessarin::NotificationBridge::AuthorizationStatus authorizationStatus READ authorizationStatus NOTIFY
                   authorizationStatusChanged)
public:
    enum class AuthorizationStatus { notDetermined, denied, authorized };
    Q_ENUM(AuthorizationStatus)

    // What a message notification says.
    struct Content {
        QString identifier; // the message id
        QString conversationID;
        QString title;
        QString subtitle;
        QString body;
        std::optional<MessageNotificationSound> sound;
        bool operator==(const Content&) const = default;
    };
    static Content content(const MessageRecord& message, const QString& senderName, const QString& conversationName,
                           bool hidePreview, const AppPreferenceValues& preferences);

    // `activate` brings the application forward when a notification is clicked. Clearing all
    // notifications also removes the reminders, pending and delivered.
    NotificationBridge(std::shared_ptr<DesktopNotifications> desktop, AppPreferences* preferences,
                       std::shared_ptr<MessageTonePlayer> tones, std::shared_ptr<ReminderCenter> reminders,
                       std::function<void()> activate = {}, QObject* parent = nullptr);
    ~NotificationBridge() override;

    AuthorizationStatus authorizationStatus() const { return m_status; }

    QCoro::Task<void> requestAuthorization() override;
    QCoro::Task<void> postMessageNotification(MessageRecord message, QString senderName, QString conversationName,
                                              bool suppress, bool hidePreview) override;
    QCoro::Task<void> removeDelivered(QString conversationIDHex) override;
    QCoro::Task<void> removeDeliveredMessage(QString messageIDHex) override;
    QCoro::Task<void> setBadgeCount(qint64 count) override;
    QCoro::Task<void> clearAll() override;
    void setOnOpenConversation(std::function<void(QString)> handler) override;
    std::shared_ptr<ReminderCenter> reminders() const override { return m_reminders; }

signals:
    void authorizationStatusChanged();

private:
    AppPreferenceValues preferences() const;
    void opened(quint32 id);
    void forget(quint32 id);

    std::shared_ptr<DesktopNotifications> m_desktop;
    QPointer<AppPreferences> m_preferences;
    std::shared_ptr<MessageTonePlayer> m_tones;
    std::shared_ptr<ReminderCenter> m_reminders;
    std::function<void()> m_activate;
    std::function<void(QString)> m_onOpenConversation;
    AuthorizationStatus m_status = AuthorizationStatus::notDetermined;
    // What is on screen: the server's id of each message's notification and its conversation.
    QHash<QString, quint32> m_byMessage;
    QHash<quint32, QString> m_conversationOf;
    // Notifications on their way to the service: one taken down before the service has answered
    // (all of them, its conversation's or its recalled message's) stays down.
    struct OnItsWay {
        QString conversationID;
        QString messageID;
        bool withdrawn = false;
    };
    QHash<quint64, OnItsWay> m_onItsWay;
    quint64 m_postings = 0;
};

} // namespace tessarin

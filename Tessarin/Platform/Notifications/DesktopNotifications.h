#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace tessarin {

// One notification as the desktop's notification service receives it.
struct DesktopNotification {
    QString summary;
    // Plain text: the service connection escapes it for servers that read markup.
    QString body;
    // The conversation it leads back to, as 32 lower-case hex characters.
    QString conversationID;
    // The sound the server plays with it; none: the server plays nothing.
    std::optional<QString> soundFile;
    // The server's id of a notification this one takes the place of; 0 for a new one.
    quint32 replacesID = 0;
};

// The desktop's notification service. The handlers run on the main thread.
class DesktopNotifications {
public:
    virtual ~DesktopNotifications() = default;
    // Whether a notification service is reachable.
    virtual QCoro::Task<bool> available() = 0;
    // What the server can do ("body-markup", "sound", ...); empty when there is no server.
    virtual QCoro::Task<QStringList> capabilities() = 0;
    // The server's id of the notification, or none when it could not be shown.
    virtual QCoro::Task<std::optional<quint32>> show(DesktopNotification notification) = 0;
    virtual void close(quint32 id) = 0;
    // The unread count on the application's launcher icon; 0 hides it.
    virtual void setBadge(qint64 count) = 0;

    std::function<void(quint32 id)> onActivated; // the user clicked the notification
    std::function<void(quint32 id)> onClosed;    // the server removed it
};

} // namespace tessarin

/*
 * Talks to the desktop's notification service over D-Bus and hands its replies and signals back to
 * the owner. Each request is built by method and, where the answer matters, sent through call,
 * which turns a missing connection into an error reply. show first awaits capabilities, since
 * escaping the body depends on them, and the list is cached after the first good answer. A
 * coroutine that touches members after a wait checks a QPointer first, as the object can be
 * destroyed while the reply is out.
 */
#include "Tessarin/Platform/Notifications/FreedesktopNotifications.h"

#include "Tessarin/Platform/Notifications/NotificationText.h"

#include <QCoro/QCoroSignal>
#include <QCoreApplication>
#include <QDBusError>
#include <QDBusPendingCallWatcher>
#include <QLoggingCategory>
#include <QPointer>
#include <QVariantMap>

namespace tessarin {

namespace {
Q_LOGGING_CATEGORY(notificationsLog, "com.vemlo.tessarin.notifications")

const QString notificationService = QStringLiteral("org.freedesktop.Notifications");
const QString notificationPath = QStringLiteral("/org/freedesktop/Notifications");

QDBusMessage method(const QString& name)
{
    return QDBusMessage::createMethodCall(notificationService, notificationPath, notificationService, name);
}
} // namespace

FreedesktopNotifications::FreedesktopNotifications(QDBusConnection bus, QObject* parent)
    : QObject(parent), m_bus(std::move(bus))
{
    if (!m_bus.isConnected())
        return;
    // The string-based SLOT form finds the two slots by their signatures at run time, so renaming
    // one or changing its parameters still compiles but ends the subscription.
    m_bus.connect(notificationService, notificationPath, notificationService, QStringLiteral("ActionInvoked"), this, SLOT(actionInvoked(uint, QString)));
    m_bus.connect(notificationService, notificationPath, notificationService, QStringLiteral("NotificationClosed"), this,
                  SLOT(notificationClosed(uint, uint)));
}

QCoro::Task<QDBusMessage> FreedesktopNotifications::call(QDBusMessage message)
{
    // A call on a connection that never was would never finish.
    if (!m_bus.isConnected())
        co_return QDBusMessage::createError(QDBusError::Disconnected, QStringLiteral("no session bus"));
    // The watcher lives in the coroutine's frame and so outlasts the wait. No member is used after
    // it, which leaves the check for a destroyed object to the callers.
    QDBusPendingCallWatcher watcher(m_bus.asyncCall(message));
    co_await qCoro(&watcher, &QDBusPendingCallWatcher::finished);
    co_return watcher.reply();
}

void FreedesktopNotifications::reportOnce(const QDBusMessage& reply)
{
    if (m_reported)
        return;
    m_reported = true;
    qCWarning(notificationsLog).noquote()
        << "Desktop notifications are unavailable, messages are not announced:" << reply.errorMessage();
}

QCoro::Task<bool> FreedesktopNotifications::available()
{
    QPointer<FreedesktopNotifications> self(this);
    co_await capabilities();
    // The list itself is not needed here: a cached one, even an empty one, shows that the service
    // has answered.
    co_return self && self->m_capabilities.has_value();
}

QCoro::Task<QStringList> FreedesktopNotifications::capabilities()
{
    // Copies: co_return of the member itself would move the cached list out of it, and every
    // later notification would see a server without markup or sound.
    if (m_capabilities)
        co_return QStringList(*m_capabilities);
    QPointer<FreedesktopNotifications> self(this);
    const QDBusMessage reply = co_await call(method(QStringLiteral("GetCapabilities")));
    if (!self)
        co_return QStringList();
    // A failure is not cached, so the next call asks the service again; only the log line is
    // limited to one.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        reportOnce(reply);
        co_return QStringList();
    }
    m_capabilities = reply.arguments().constFirst().toStringList();
    co_return QStringList(*m_capabilities);
}

QCoro::Task<std::optional<quint32>> FreedesktopNotifications::show(DesktopNotification notification)
{
    QPointer<FreedesktopNotifications> self(this);
    const QStringList caps = co_await capabilities();
    // An empty list can mean a failed call or a server without extras. m_capabilities tells them
    // apart, and a server without extras still gets the notification.
    if (!self || !m_capabilities)
        co_return std::nullopt;
    // Peer text is plain: a server that reads markup would otherwise take "<b>" as markup.
    const QString summary = notificationSummary(notification.summary);
    const QString body = notificationBody(notification.body, caps.contains(QStringLiteral("body-markup")));
    QVariantMap hints{{QStringLiteral("category"), QStringLiteral("im.received")},
                      {QStringLiteral("x-tessarin-convID"), notification.conversationID}};
    // One of the two hints is set each time, so that the server adds no sound of its own when the
    // caller names no file.
    if (notification.soundFile)
        hints.insert(QStringLiteral("sound-file"), *notification.soundFile);
    else
        hints.insert(QStringLiteral("suppress-sound"), true);
    QDBusMessage message = method(QStringLiteral("Notify"));
    // The argument types make up the D-Bus signature, hence the explicit uint and int. A
    // replacesID of 0 asks for a new notification, the actions are pairs of key and label, and -1
    // leaves the expiry to the server.
    message << QStringLiteral("Tessarin") << uint(notification.replacesID) << QString() << summary << body
            << QStringList{QStringLiteral("default"), summary} << hints << int(-1);
    const QDBusMessage reply = co_await call(message);
    if (!self)
        co_return std::nullopt;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        reportOnce(reply);
        co_return std::nullopt;
    }
    co_return reply.arguments().constFirst().toUInt();
}

void FreedesktopNotifications::close(quint32 id)
{
    if (!m_bus.isConnected())
        return;
    QDBusMessage message = method(QStringLiteral("CloseNotification"));
    message << uint(id);
    // Nobody waits for this reply, so a failed close goes unnoticed here.
    m_bus.asyncCall(message);
}

void FreedesktopNotifications::setBadge(qint64 count)
{
    if (!m_bus.isConnected())
        return;
    // Docks and panels that show counts listen for the launcher entry's update.
    QDBusMessage update = QDBusMessage::createSignal(QStringLiteral("/com/vemlo/tessarin/LauncherEntry"),
                                                     QStringLiteral("com.canonical.Unity.LauncherEntry"),
                                                     QStringLiteral("Update"));
    // A count of 3 gives count-visible true; 0 gives false, which hides the badge instead of
    // showing a zero.
    update << QStringLiteral("application://tessarin.desktop")
           << QVariantMap{{QStringLiteral("count"), count}, {QStringLiteral("count-visible"), count > 0}};
    m_bus.send(update);
}

void FreedesktopNotifications::actionInvoked(uint id, const QString& action)
{
    // Ids are passed on unfiltered, though a signal can concern another program's notification;
    // NotificationBridge ignores the ids it does not know.
    if (action == QLatin1String("default") && onActivated)
        onActivated(id);
}

void FreedesktopNotifications::notificationClosed(uint id, uint)
{
    if (onClosed)
        onClosed(id);
}

} // namespace tessarin

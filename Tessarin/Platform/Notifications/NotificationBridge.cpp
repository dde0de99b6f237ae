/*
 * Turns received messages into desktop notifications and takes them down again. A posting waits
 * twice, for the capabilities and for the id show returns, and is listed in m_onItsWay meanwhile;
 * the removing methods mark it withdrawn there, and it checks the mark after each wait. Once
 * shown, it moves to m_byMessage and m_conversationOf, which serve replacing, removing and clicks.
 * The QCoro tasks start running when called, so the removing methods, which wait for nothing, are
 * done when they return.
 */
#include "Tessarin/Platform/Notifications/NotificationBridge.h"

#include "Tessarin/Design/ShownMessageBody.h"
#include "Tessarin/Platform/Notifications/MessageTonePlayer.h"
#include "Tessarin/Preferences/AppPreferences.h"

namespace tessarin {

namespace {
// The notification texts are the same in every interface language.
QString kindLabel(const QString& kind)
{
    if (kind == QLatin1String("image"))
        return QStringLiteral("[图片]");
    if (kind == QLatin1String("file"))
        return QStringLiteral("[文件]");
    if (kind == QLatin1String("voice"))
        return QStringLiteral("[语音]");
    return QStringLiteral("[消息]");
}
} // namespace

// Builds the texts without touching the bridge's state. With a sender Ann in the group Team, full
// keeps Team, Ann and the message; a level that is neither full nor hidden keeps both names but
// swaps the body for a fixed sentence; hidden also puts the application's name in place of both
// names.
NotificationBridge::Content NotificationBridge::content(const MessageRecord& message, const QString& senderName,
                                                        const QString& conversationName, bool hidePreview,
                                                        const AppPreferenceValues& preferences)
{
    // A conversation's hidePreview can only tighten the preference, never loosen it.
    const NotificationPreview level = hidePreview ? NotificationPreview::hidden : preferences.notificationPreview;
    Content c;
    c.identifier = message.msgID.hex();
    c.conversationID = message.convID.hex();
    c.title = conversationName;
    c.subtitle = senderName;
    // Messages without a text to show, such as an image for which shownMessageBody gives none,
    // fall back to the label of their kind.
    c.body = shownMessageBody(message).value_or(kindLabel(message.kind));
    if (level == NotificationPreview::hidden) {
        c.title = QStringLiteral("Tessarin");
        c.subtitle.clear();
    }
    if (level != NotificationPreview::full)
        c.body = QStringLiteral("你收到了一条新消息");
    if (preferences.notificationSound)
        c.sound = preferences.messageSound;
    return c;
}

NotificationBridge::NotificationBridge(std::shared_ptr<DesktopNotifications> desktop, AppPreferences* preferences,
                                       std::shared_ptr<MessageTonePlayer> tones,
                                       std::shared_ptr<ReminderCenter> reminders, std::function<void()> activate,
                                       QObject* parent)
    : QObject(parent), m_desktop(std::move(desktop)), m_preferences(preferences), m_tones(std::move(tones)),
      m_reminders(std::move(reminders)), m_activate(std::move(activate))
{
    // The desktop object is shared and can outlive the bridge, so the callbacks hold a QPointer
    // and the destructor clears them as well.
    QPointer<NotificationBridge> self(this);
    m_desktop->onActivated = [self](quint32 id) {
        if (self)
            self->opened(id);
    };
    m_desktop->onClosed = [self](quint32 id) {
        if (self)
            self->forget(id);
    };
}

NotificationBridge::~NotificationBridge()
{
    m_desktop->onActivated = nullptr;
    m_desktop->onClosed = nullptr;
}

AppPreferenceValues NotificationBridge::preferences() const
{
    return m_preferences ? m_preferences->values() : AppPreferenceValues();
}

QCoro::Task<void> NotificationBridge::requestAuthorization()
{
    QPointer<NotificationBridge> self(this);
    // The local shared pointer keeps the desktop object alive through the wait even when the
    // bridge is destroyed.
    std::shared_ptr<DesktopNotifications> desktop = m_desktop;
    const bool available = co_await desktop->available();
    if (!self)
        co_return;
    const AuthorizationStatus status = available ? AuthorizationStatus::authorized : AuthorizationStatus::denied;
    // The status starts as notDetermined, so the first answer is always announced and later ones
    // only when they differ.
    if (status == m_status)
        co_return;
    m_status = status;
    emit authorizationStatusChanged();
}

QCoro::Task<void> NotificationBridge::postMessageNotification(MessageRecord message, QString senderName,
                                                              QString conversationName, bool suppress,
                                                              bool hidePreview)
{
    // The preferences are read once, before any wait, so one posting keeps the same text and sound
    // throughout even if a setting changes meanwhile.
    const AppPreferenceValues values = preferences();
    if (!values.notificationsEnabled || suppress || message.outgoing || message.recalled)
        co_return;
    const Content c = content(message, senderName, conversationName, hidePreview, values);
    QPointer<NotificationBridge> self(this);
    std::shared_ptr<DesktopNotifications> desktop = m_desktop;
    // Signing out, marking the conversation read or a recall can take it down while it is on its way.
    const quint64 posting = ++m_postings;
    m_onItsWay.insert(posting, {c.conversationID, c.identifier});
    const QStringList capabilities = co_await desktop->capabilities();
    if (!self)
        co_return;
    // Withdrawn before anything was sent, so there is nothing to close.
    if (m_onItsWay.value(posting).withdrawn) {
        m_onItsWay.remove(posting);
        co_return;
    }
    const bool serverPlaysSound = capabilities.contains(QStringLiteral("sound"));
    // In a chat titled Ann with the sender Ann the name is not repeated and the body is just the
    // message; in Team it becomes "Ann", a line break and the message.
    DesktopNotification notification;
    notification.summary = c.title;
    // The service has a summary and a body: the sender stands on the body's first line.
    notification.body = c.subtitle.isEmpty() || c.subtitle == c.title ? c.body : c.subtitle + u'\n' + c.body;
    notification.conversationID = c.conversationID;
    // Either the server plays the tone from this file or m_tones plays it at the end, so it is not
    // heard twice.
    if (c.sound && serverPlaysSound)
        notification.soundFile = m_tones->path(*c.sound);
    // A message that is already on screen is replaced in place; 0 stands for none and asks for a
    // new notification.
    notification.replacesID = m_byMessage.value(c.identifier, 0);
    const std::optional<quint32> id = co_await desktop->show(notification);
    if (!self)
        co_return;
    // Taken out before the result is looked at, so the entry also goes when show failed.
    const bool withdrawn = m_onItsWay.take(posting).withdrawn;
    if (!id)
        co_return;
    // The removing methods had no id to close while the service was still answering, so the close
    // is made up for here.
    if (withdrawn) {
        desktop->close(*id);
        co_return;
    }
    // If 7 was to be replaced but the service answered with 9, the entries of 7 would otherwise
    // linger.
    if (notification.replacesID != 0 && notification.replacesID != *id)
        forget(notification.replacesID);
    m_byMessage.insert(c.identifier, *id);
    m_conversationOf.insert(*id, c.conversationID);
    if (c.sound && !serverPlaysSound)
        m_tones->play(*c.sound);
}

QCoro::Task<void> NotificationBridge::removeDelivered(QString conversationIDHex)
{
    for (OnItsWay& posting : m_onItsWay) {
        if (posting.conversationID == conversationIDHex)
            posting.withdrawn = true;
    }
    // The ids are gathered first because forget removes from m_conversationOf, which would
    // invalidate the iterator.
    QList<quint32> ids;
    for (auto it = m_conversationOf.cbegin(); it != m_conversationOf.cend(); ++it) {
        if (it.value() == conversationIDHex)
            ids.append(it.key());
    }
    for (quint32 id : ids) {
        m_desktop->close(id);
        forget(id);
    }
    co_return;
}

QCoro::Task<void> NotificationBridge::removeDeliveredMessage(QString messageIDHex)
{
    for (OnItsWay& posting : m_onItsWay) {
        if (posting.messageID == messageIDHex)
            posting.withdrawn = true;
    }
    const quint32 id = m_byMessage.value(messageIDHex, 0);
    if (id != 0) {
        m_desktop->close(id);
        forget(id);
    }
    co_return;
}

QCoro::Task<void> NotificationBridge::setBadgeCount(qint64 count)
{
    // With the badge preference off a 0 is sent rather than nothing, which also clears a count
    // shown earlier.
    m_desktop->setBadge(preferences().notificationBadge ? count : 0);
    co_return;
}

QCoro::Task<void> NotificationBridge::clearAll()
{
    for (OnItsWay& posting : m_onItsWay)
        posting.withdrawn = true;
    // Both maps are emptied before the closes go out, so a closed signal that follows finds
    // nothing left to forget.
    const QList<quint32> ids = m_conversationOf.keys();
    m_byMessage.clear();
    m_conversationOf.clear();
    for (quint32 id : ids)
        m_desktop->close(id);
    // A reminder set before signing out, clearing the history or turning notifications off must
    // not come up later with the old text.
    if (m_reminders)
        m_reminders->removeAll();
    m_desktop->setBadge(0);
    co_return;
}

void NotificationBridge::setOnOpenConversation(std::function<void(QString)> handler)
{
    m_onOpenConversation = std::move(handler);
}

void NotificationBridge::opened(quint32 id)
{
    // Ids the bridge does not hold give an empty string and are ignored. The entry is not dropped
    // here; that waits for the closed signal or a removal.
    const QString conversation = m_conversationOf.value(id);
    if (conversation.isEmpty())
        return;
    if (m_activate)
        m_activate();
    if (m_onOpenConversation)
        m_onOpenConversation(conversation);
}

void NotificationBridge::forget(quint32 id)
{
    if (m_conversationOf.remove(id) == 0)
        return;
    // m_byMessage is keyed by message, so an id can only be found by going through its values.
    for (auto it = m_byMessage.begin(); it != m_byMessage.end();) {
        if (it.value() == id)
            it = m_byMessage.erase(it);
        else
            ++it;
    }
}

} // namespace tessarin

// Preference changes, becoming active, and opening a conversation from a notification.

#include "Tessarin/Model/AppModel.h"

#include <QPointer>

namespace tessarin {

namespace {
constexpr qint64 bytesPerMegabyte = 1'000'000;
}

QCoro::Task<void> AppModel::applyPreferences(ModelPreferences old)
{
    QPointer<AppModel> self(this);
    const ModelPreferences current = m_preferences->values();
    if (current.toggleWindowShortcut != old.toggleWindowShortcut && m_registerHotKey)
        m_registerHotKey();
    if (current.automaticFileDownloads != old.automaticFileDownloads || current.downloadLimitMB != old.downloadLimitMB
        || current.downloadViewedElsewhere != old.downloadViewedElsewhere)
        m_session->setAutomaticDownloads(current.automaticFileDownloads,
                                         qint64(std::clamp(current.downloadLimitMB, 1, 1024)) * bytesPerMegabyte,
                                         current.downloadViewedElsewhere);
    if (current.sendOriginalImages != old.sendOriginalImages)
        m_session->setSendsOriginalImages(current.sendOriginalImages);
    if (current.momentsReminders != old.momentsReminders
        || current.momentsOnlyDirectInteractions != old.momentsOnlyDirectInteractions)
        Q_EMIT momentActivityBadgeCountChanged();
    std::shared_ptr<NotificationCenter> notifications = m_notifications;
    if (!current.notificationsEnabled || current.notificationPreview != old.notificationPreview) {
        co_await notifications->clearAll();
        if (!self)
            co_return;
    }
    co_await updateBadge();
}

void AppModel::installPreferencesObserver()
{
    QPointer<AppModel> self(this);
    // Runs in the same call as the write, so a write from sync still finds its flag set.
    m_preferences->setOnChange([self](const ModelPreferences& old, const ModelPreferences& current) {
        if (self)
            self->sendAccountSettingsChanges(old, current);
    });
}

void AppModel::scenePhaseChanged(bool active)
{
    if (active == m_applicationActive)
        return;
    setApplicationActive(active);
    if (!active)
        return;
    noteMomentsChanged();
    if (m_visibleConversation)
        markConversationRead();
}

void AppModel::installNotificationHandler()
{
    QPointer<AppModel> self(this);
    m_notifications->setOnOpenConversation([self](QString hex) {
        QMetaObject::invokeMethod(
            self, [self, hex] {
                if (self)
                    self->openConversation(hex);
            },
            Qt::QueuedConnection);
    });
}

void AppModel::openConversation(const QString& hex)
{
    try {
        setSelectedConversation(ConversationID::fromHex(hex));
    } catch (const std::exception&) {
        // Not a conversation id: nothing to open.
        return;
    }
    // Opened from a notification or a reminder while another section may be in front.
    requestChatNavigation();
}

} // namespace tessarin

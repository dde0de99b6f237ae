#pragma once

#include "Tessarin/Platform/Notifications/MessageTonePlayer.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QComboBox;
class QPushButton;

namespace tessarin {

class AppPreferences;
class SettingsToggle;

// The notifications page: message notifications, their detail and sound, the unread badge and
// the moments reminders. Every control writes its preference at once and follows changes made
// elsewhere; the page keeps nothing but the tone it last played.
class NotificationSettingsView : public QWidget {
    Q_OBJECT
public:
    // Empty `tones` and `openSystemSettings` get the application's player and the desktop's settings.
    explicit NotificationSettingsView(AppPreferences* preferences, std::unique_ptr<MessageTonePlayer> tones = {},
                                      std::function<void()> openSystemSettings = {}, QWidget* parent = nullptr);
    ~NotificationSettingsView() override;

    QPushButton* systemSettingsButton() const { return m_systemSettings; }
    SettingsToggle* notificationsToggle() const { return m_enabled; }
    QComboBox* previewPicker() const { return m_preview; }
    SettingsToggle* soundToggle() const { return m_sound; }
    QComboBox* tonePicker() const { return m_tone; }
    QPushButton* previewToneButton() const { return m_listen; }
    SettingsToggle* badgeToggle() const { return m_badge; }
    SettingsToggle* momentsToggle() const { return m_moments; }
    SettingsToggle* directInteractionsToggle() const { return m_direct; }

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void showValues();
    void playPreview();

    QPointer<AppPreferences> m_preferences;
    std::unique_ptr<MessageTonePlayer> m_tones;
    std::function<void()> m_openSystemSettings;
    QPushButton* m_systemSettings;
    SettingsToggle* m_enabled;
    QComboBox* m_preview;
    SettingsToggle* m_sound;
    QComboBox* m_tone;
    QPushButton* m_listen;
    SettingsToggle* m_badge;
    SettingsToggle* m_moments;
    SettingsToggle* m_direct;
};

} // namespace tessarin

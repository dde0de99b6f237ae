#pragma once

#include "Tessarin/Preferences/AppInterfaceLanguage.h"
#include "Tessarin/Preferences/AppShortcut.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace tessarin {

enum class AppAppearance { system, light, dark };
enum class MessageSendKey { returnKey, commandReturn };
enum class NotificationPreview { full, names, hidden };
enum class MessageNotificationSound { tone1, tone2, tone3, tone4 };
enum class HoldVoiceKey { rightOption, rightControl, disabled };
enum class WindowShortcutScope { chat, all };

// Raw values of the record's enumerations, as the stored JSON holds them.
QString rawValue(AppAppearance value);
QString rawValue(MessageSendKey value);
QString rawValue(NotificationPreview value);
QString rawValue(MessageNotificationSound value);
QString rawValue(HoldVoiceKey value);
QString rawValue(WindowShortcutScope value);

// "MessageTone<n>.wav" and the localised "提示音 %d".
QString messageToneFileName(MessageNotificationSound tone);
QString messageToneTitle(MessageNotificationSound tone);

// The chat text scale of a font step: 0.9 … 1.55, the step clamped to 0…7.
double chatTextScale(int fontStep);

// Every user setting, stored as one JSON object whose keys are the field names.
struct AppPreferenceValues {
    AppAppearance appearance = AppAppearance::system;
    AppInterfaceLanguage interfaceLanguage = AppInterfaceLanguage::system;
    QString serverURL;
    bool hideScreenshotWindow = false;
    int fontStep = 1;
    MessageSendKey sendKey = MessageSendKey::returnKey;
    double composerEditorHeight = 90.0;
    std::optional<AppShortcut> screenshotShortcut = AppShortcut{0, AppShortcut::control | AppShortcut::command, QStringLiteral("A")};
    std::optional<AppShortcut> lockShortcut = AppShortcut{37, AppShortcut::command, QStringLiteral("L")};
    std::optional<AppShortcut> toggleWindowShortcut = AppShortcut{13, AppShortcut::shift | AppShortcut::command, QStringLiteral("W")};
    std::optional<AppShortcut> dictationShortcut;
    HoldVoiceKey voiceHoldKey = HoldVoiceKey::rightOption;
    WindowShortcutScope windowShortcutScope = WindowShortcutScope::chat;
    bool notificationsEnabled = true;
    NotificationPreview notificationPreview = NotificationPreview::full;
    bool notificationSound = true;
    MessageNotificationSound messageSound = MessageNotificationSound::tone1;
    bool notificationBadge = true;
    bool momentsReminders = true;
    bool momentsOnlyDirectInteractions = false;
    bool preserveHistoryOnLogout = true;
    bool requireLocalAuthentication = false;
    bool unlockChecked = false;
    bool signedOut = false;
    bool locked = false;
    bool openFilesReadOnly = true;
    bool useDefaultBrowser = true;
    bool automaticFileDownloads = true;
    bool sendOriginalImages = false;
    int downloadLimitMB = 1;
    bool downloadViewedElsewhere = true;
    bool translateReceivedMessages = false;
    QString translationLanguage = QStringLiteral("zh-Hans");
    bool transcribeVoiceMessages = false;
    QString voiceRecognitionLanguage = QStringLiteral("zh-CN");

    // All 34 keys; a cleared shortcut is null.
    QByteArray encodedData() const;
    // Never fails: a bad value keeps its default, unknown keys are dropped, and the font step
    // and download limit are clamped.
    static AppPreferenceValues decodeTolerantly(const std::optional<QByteArray>& data);
    // The whole record, strictly; none when a key is missing or holds a bad value.
    static std::optional<AppPreferenceValues> decode(const QJsonObject& object);

    bool operator==(const AppPreferenceValues&) const = default;
};

} // namespace tessarin

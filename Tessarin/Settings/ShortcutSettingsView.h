#pragma once

#include "Tessarin/Preferences/AppPreferenceValues.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QComboBox;
class QLabel;
class QMessageBox;
class QPushButton;

namespace tessarin {

class AppPreferences;
class AppShortcutController;
class SettingsRow;
class ShortcutRecorderButton;

// The shortcuts page: the send key, the hold-to-talk key, the four key combinations and the
// windows the show/hide combination acts on. A combination another of the four already uses
// is refused; restoring the defaults touches only this page's settings.
class ShortcutSettingsView : public QWidget {
    Q_OBJECT
public:
    using ShortcutField = std::optional<AppShortcut> AppPreferenceValues::*;
    // The combinations that must not collide, in the order the defaults are restored.
    static const QList<ShortcutField>& shortcutFields();

    ShortcutSettingsView(AppPreferences* preferences, AppShortcutController* shortcuts, QWidget* parent = nullptr);

    // Stores `shortcut` at `field` unless another of the four holds the same keys; false then,
    // and the conflict alert is shown.
    bool change(ShortcutField field, const std::optional<AppShortcut>& shortcut);
    // Writes the defaults of this page's settings, one at a time.
    void restoreDefaults();
    // Asks before restoring.
    void confirmRestore();

    std::optional<QString> conflict() const { return m_conflict; }
    QMessageBox* conflictAlert() const;
    QMessageBox* restoreDialog() const;
    QComboBox* sendKeyPicker() const { return m_sendKey; }
    SettingsRow* sendKeyRow() const { return m_sendKeyRow; }
    QComboBox* voiceKeyPicker() const { return m_voiceKey; }
    QComboBox* scopePicker() const { return m_scope; }
    ShortcutRecorderButton* recorder(ShortcutField field) const;
    QLabel* registrationErrorLabel() const { return m_registrationError; }
    QPushButton* restoreButton() const { return m_restore; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void showValues();
    void showRegistrationError();
    void showConflict(const QString& text);

    QPointer<AppPreferences> m_preferences;
    QPointer<AppShortcutController> m_shortcuts;
    std::optional<QString> m_conflict;
    QPointer<QMessageBox> m_conflictAlert;
    QPointer<QMessageBox> m_restoreDialog;
    QComboBox* m_sendKey;
    SettingsRow* m_sendKeyRow;
    QComboBox* m_voiceKey;
    QComboBox* m_scope;
    QList<std::pair<ShortcutField, ShortcutRecorderButton*>> m_recorders;
    QLabel* m_registrationError;
    QPushButton* m_restore;
};

} // namespace tessarin

#pragma once

#include "Tessarin/Model/SettingsStorageUsage.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <stop_token>

class QLabel;
class QLocale;
class QLineEdit;
class QMessageBox;
class QPushButton;
class QSpinBox;

namespace tessarin {

class AccountDeregisterDialog;
class AccountStorageSheet;
class AppModel;
class AppPreferences;
class Avatar;
class LockArming;
class ProfileAvatarStore;
class SettingsToggle;

// The account and storage page: the signed-in account, the login and logout preferences, the
// download and sending preferences and the account's disk usage. Logging out (which on the last
// device becomes a deregistration), clearing the history and removing unreferenced attachments
// are the model's work; the page asks first and shows the outcome.
class AccountSettingsView : public QWidget {
    Q_OBJECT
public:
    // `avatarStore` holds the account's avatar; none: the default shows.
    AccountSettingsView(AppPreferences* preferences, AppModel* model, ProfileAvatarStore* avatarStore,
                        QWidget* parent = nullptr);
    ~AccountSettingsView() override;

    // Where set, the login check must pass once before the switch turns on.
    void setLockArming(std::shared_ptr<LockArming> arming) { m_lockArming = std::move(arming); }

    // Signed in, and neither starting nor locked.
    bool accountActionsAvailable() const;
    bool isBusy() const { return m_busy; }
    const std::optional<SettingsStorageUsage>& usage() const { return m_usage; }
    QString logoutMessage() const;

    Avatar* avatar() const { return m_avatar; }
    QLabel* nameLabel() const { return m_name; }
    QLabel* idLabel() const { return m_id; }
    QPushButton* logoutButton() const { return m_logout; }
    SettingsToggle* localAuthenticationToggle() const { return m_localAuthentication; }
    SettingsToggle* preserveHistoryToggle() const { return m_preserveHistory; }
    QLabel* storageSummary() const { return m_summary; }
    QPushButton* manageStorageButton() const { return m_manage; }
    SettingsToggle* automaticDownloadsToggle() const { return m_automaticDownloads; }
    QLineEdit* sizeField() const { return m_sizeField; }
    QSpinBox* sizeStepper() const { return m_sizeStepper; }
    SettingsToggle* viewedElsewhereToggle() const { return m_viewedElsewhere; }
    SettingsToggle* originalImagesToggle() const { return m_originalImages; }
    QPushButton* clearHistoryButton() const { return m_clear; }
    // The presentation on show, null when none is.
    QMessageBox* logoutConfirmation() const;
    AccountDeregisterDialog* deregisterAlert() const;
    // Asked before the keys are erased when only the server says this device is gone; its
    // action signs out again with that accepted.
    void askToEraseGoneDevice(bool confirmDeregister);
    QMessageBox* goneDeviceConfirmation() const;
    QMessageBox* clearConfirmation() const;
    QMessageBox* errorAlert() const;
    AccountStorageSheet* storageSheet() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QWidget* makeAccountSection();
    QWidget* makeStorageSection();
    QWidget* makeSizeControl();
    void showValues();
    void showAccount();
    // The measured sizes and the clean-up's outcome, written in the interface's locale.
    void showUsage();
    QLocale interfaceLocale() const;
    std::optional<QString> cleanupResultText() const;
    void setBusy(bool busy);
    void showError(const QString& text);
    void measure();
    void confirmLogout();
    void confirmClear();
    void openStorage();
    void confirmLocalAuthentication();
    void startLogout(bool confirmDeregister, bool confirmGoneDevice = false);
    void startClearHistory();
    void startAttachmentCleanup();
    void writeSizeField(const QString& text);
    void normaliseSize();

    QPointer<AppPreferences> m_preferences;
    QPointer<AppModel> m_model;
    ProfileAvatarStore* m_avatarStore;
    std::optional<SettingsStorageUsage> m_usage;
    std::optional<qint64> m_cleanupRemovedBytes;
    std::shared_ptr<LockArming> m_lockArming;
    bool m_confirmingUnlock = false;
    std::stop_source m_unlockPrompt;
    bool m_busy = false;
    quint64 m_measureGeneration = 0;

    QWidget* m_column;
    Avatar* m_avatar;
    QLabel* m_name;
    QLabel* m_id;
    QPushButton* m_logout;
    SettingsToggle* m_localAuthentication;
    SettingsToggle* m_preserveHistory;
    QLabel* m_summary = nullptr;
    QPushButton* m_manage = nullptr;
    SettingsToggle* m_automaticDownloads = nullptr;
    QWidget* m_sizeControl = nullptr;
    QLineEdit* m_sizeField = nullptr;
    QSpinBox* m_sizeStepper = nullptr;
    SettingsToggle* m_viewedElsewhere = nullptr;
    SettingsToggle* m_originalImages = nullptr;
    QPushButton* m_clear = nullptr;
    QPointer<QMessageBox> m_logoutConfirmation;
    QPointer<AccountDeregisterDialog> m_deregister;
    QPointer<QMessageBox> m_goneDeviceConfirmation;
    QPointer<QMessageBox> m_clearConfirmation;
    QPointer<QMessageBox> m_errorAlert;
    QPointer<AccountStorageSheet> m_sheet;
};

} // namespace tessarin

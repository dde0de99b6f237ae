#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace tessarin {

class AppPreferences;
class DirectUpdater;
class DirectUpdateButton;
class SettingsInfoSheet;

// The About page: version and update check, help, the server override, privacy and the
// diagnostics export. The sheets and the export's result line last while the page is shown.
class AboutSettingsView : public QWidget {
    Q_OBJECT
public:
    // Asks where to save the diagnostics file; an empty path means cancelled.
    using SaveLocation = std::function<QString(QWidget* parent, const QString& proposedName)>;

    // An empty `saveLocation` asks with the desktop's save dialog.
    AboutSettingsView(AppPreferences* preferences, DirectUpdater* updater, SaveLocation saveLocation = {},
                      QWidget* parent = nullptr);

    // "1.4.2 (118)": this build's version and build number, "?" for a value that is missing.
    static QString versionText();
    static QString versionText(const std::optional<QString>& version, const std::optional<QString>& build);

    void exportDiagnostics();
    void showHelp();
    void showPrivacy();

    std::optional<QString> diagnosticsStatus() const { return m_diagnosticsStatus; }
    SettingsInfoSheet* helpSheet() const;
    SettingsInfoSheet* privacySheet() const;
    DirectUpdateButton* updateButton() const { return m_update; }
    QLineEdit* serverField() const { return m_server; }
    QPushButton* helpButton() const { return m_helpButton; }
    QPushButton* privacyButton() const { return m_privacyButton; }
    QPushButton* diagnosticsButton() const { return m_diagnosticsButton; }
    QLabel* statusLabel() const { return m_status; }

private:
    void showValues();
    void setDiagnosticsStatus(const QString& status);
    SettingsInfoSheet* openSheet(QPointer<SettingsInfoSheet>& slot, const QString& title, const QStringList& paragraphs,
                                 int spacing, int width);

    QPointer<AppPreferences> m_preferences;
    SaveLocation m_saveLocation;
    std::optional<QString> m_diagnosticsStatus;
    QPointer<SettingsInfoSheet> m_help;
    QPointer<SettingsInfoSheet> m_privacy;
    DirectUpdateButton* m_update;
    QPushButton* m_helpButton;
    QLineEdit* m_server;
    QPushButton* m_privacyButton;
    QPushButton* m_diagnosticsButton;
    QLabel* m_status;
};

} // namespace tessarin

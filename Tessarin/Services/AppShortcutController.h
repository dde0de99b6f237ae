#pragma once

#include "Tessarin/Model/AppModel.h"
#include "Tessarin/Preferences/AppShortcut.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

namespace tessarin {

class AppModel;
class AppPreferences;
class GlobalHotKey;

class LockArming;

// The five keyboard commands: the global show/hide hot key, lock, screenshot and dictation
// inside the application, and hold-to-talk. Local keys go through an application event filter.
class AppShortcutController : public QObject {
    Q_OBJECT
public:
    explicit AppShortcutController(AppPreferences* preferences, QObject* parent = nullptr);
    ~AppShortcutController() override;

    void attach(QWidget* mainWindow, AppModel* model);
    // The lock key locks only through it; without one it does nothing.
    void setLockArming(std::shared_ptr<LockArming> arming) { m_lockArming = std::move(arming); }
    const std::shared_ptr<LockArming>& lockArming() const { return m_lockArming; }
    // Brings the global registration in line with the preferences and the recording state.
    void registerHotKey();
    void toggleWindows();
    void showMainWindow();

    // Looked up on every call, so it reads in the interface language of the moment.
    std::optional<QString> registrationError() const;
    std::optional<AppShortcut> registeredShortcut() const { return m_registered; }
    bool recordingShortcut() const { return m_recording; }
    void setRecordingShortcut(bool recording);
    bool holdingVoice() const { return m_holdingVoice; }

    // One key event of the application; true when it was consumed.
    bool handleKeyEvent(QObject* target, QEvent* event);

signals:
    void registrationErrorChanged();
    void chatScreenshotShortcut();
    void chatVoiceShortcutPressed();
    void chatVoiceShortcutReleased();
    void chatVoiceShortcutCancelled();
    void chatDictationShortcut();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Why the global hot key is not registered, when that is a failure to report.
    enum class RegistrationFailure { refused, unsupported };

    void setRegistrationFailure(std::optional<RegistrationFailure> failure);
    bool belongsToMainWindow(QObject* target) const;
    bool modelReady() const;

    AppPreferences* m_preferences;
    QPointer<QWidget> m_mainWindow;
    QPointer<AppModel> m_model;
    std::shared_ptr<LockArming> m_lockArming;
    GlobalHotKey* m_hotKey;
    std::optional<AppShortcut> m_registered;
    std::optional<RegistrationFailure> m_registrationFailure;
    QList<QPointer<QWidget>> m_hiddenWindows;
    bool m_holdingVoice = false;
    bool m_recording = false;
    bool m_filterInstalled = false;
};

} // namespace tessarin

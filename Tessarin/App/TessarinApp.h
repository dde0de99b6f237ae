#pragma once

#include "Tessarin/Model/AppModelEnvironment.h"
#include "Tessarin/Preferences/AppPreferences.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <memory>
#include <optional>

class QSettings;

namespace tessarin {

class LockArming;
class StoredReminderCenter;

class AppModel;
class AppShortcutController;
class ClientVersionAdmission;
class DirectUpdater;
class LifecycleDelegate;
class LocalImageThumbnailLoader;
class MessageReadAloud;
class MicrophoneModeMonitor;
class MainWindow;
class ProfileAvatarStore;
class ScreenshotPinnedImageWindow;
class ScrollingCaptureSessions;
class UIPerformanceLogWriter;
class UIPerformanceMonitor;

// The program's top-level object: owns the preferences, the version gate, the updater, the
// lifecycle delegate, the one application model, the main window and the UI performance log for
// the life of the process.
class TessarinApp : public QObject {
    Q_OBJECT
public:
    struct Options {
        QSettings* settings = nullptr;            // the user defaults; must outlive the app
        AppModelEnvironment modelEnvironment;      // production values where empty
        bool refreshPolicyPeriodically = true;     // the 60-second policy loop
    };

    explicit TessarinApp(Options options, QObject* parent = nullptr);
    ~TessarinApp() override;

    // TESSARIN_SERVER when it parses, else the preferences' override, else the built-in server.
    static QUrl serverURL(const AppPreferenceValues& preferences);
    QUrl serverURL() const { return serverURL(m_preferences->values()); }

    // Shows the main window and starts the model and the policy task.
    void start();
    QCoro::Task<void> startModel();
    QCoro::Task<void> refreshPolicy();
    void applyAppearance();
    // A quit request from the menu or the window: waits for the model to close.
    void requestQuit();

    AppPreferences* preferences() const { return m_preferences.get(); }
    // The system's microphone mode for the call screen, one for the application.
    MicrophoneModeMonitor* microphoneMode() const { return m_microphoneMode.get(); }
    // The open pinned screenshots: they outlive the screen that pinned them, until closed.
    ScreenshotPinnedImageWindow* pinnedScreenshots() const { return m_pinnedScreenshots.get(); }
    // The running scrolling captures, kept until each ends.
    ScrollingCaptureSessions* scrollingCaptures() const { return m_scrollingCaptures.get(); }
    QSettings* settings() const { return m_settings; }
    ClientVersionAdmission* admission() const { return m_admission.get(); }
    DirectUpdater* updater() const { return m_updater.get(); }
    LifecycleDelegate* lifecycle() const { return m_lifecycle.get(); }
    AppModel* model() const { return m_model.get(); }
    std::optional<QString> startupError() const { return m_startupError; }
    MainWindow* mainWindow() const { return m_window.get(); }
    AppShortcutController* shortcuts() const { return m_shortcuts.get(); }
    UIPerformanceLogWriter* performanceLog() const { return m_performanceLog.get(); }
    // The frame monitor; the screens that time themselves are handed it.
    UIPerformanceMonitor* performanceMonitor() const { return m_performanceMonitor.get(); }
    // Decodes the pictures the screens show, one cache for all of them.
    LocalImageThumbnailLoader* thumbnails() const { return m_thumbnails.get(); }
    // The users' profile pictures, one cache for every avatar on screen.
    ProfileAvatarStore* avatarStore() const { return m_avatarStore.get(); }
    // Reads messages aloud, one reading at a time in all conversations.
    MessageReadAloud* readAloud() const { return m_readAloud.get(); }
    bool performanceMonitoring() const;
    void setPerformanceMonitoring(bool on);

signals:
    void modelCreated();
    void startupFailed();

private:
    QSettings* m_settings;
    AppModelEnvironment m_environment;
    bool m_periodicPolicy;
    std::unique_ptr<AppPreferences> m_preferences;
    std::unique_ptr<MicrophoneModeMonitor> m_microphoneMode;
    std::unique_ptr<ScreenshotPinnedImageWindow> m_pinnedScreenshots;
    std::unique_ptr<ScrollingCaptureSessions> m_scrollingCaptures;
    std::unique_ptr<ClientVersionAdmission> m_admission;
    std::unique_ptr<UIPerformanceLogWriter> m_performanceLog;
    std::unique_ptr<UIPerformanceMonitor> m_performanceMonitor;
    std::unique_ptr<LocalImageThumbnailLoader> m_thumbnails;
    std::unique_ptr<ProfileAvatarStore> m_avatarStore;
    std::unique_ptr<MessageReadAloud> m_readAloud;
    std::unique_ptr<DirectUpdater> m_updater;
    std::unique_ptr<LifecycleDelegate> m_lifecycle;
    std::unique_ptr<AppModel> m_model;
    std::shared_ptr<LockArming> m_lockArming;
    std::weak_ptr<StoredReminderCenter> m_storedReminders; // the notifications' reminders, when ours
    std::optional<QString> m_startupError;
    std::unique_ptr<AppShortcutController> m_shortcuts;
    std::unique_ptr<MainWindow> m_window;
    QTimer m_policyTimer;
};

} // namespace tessarin

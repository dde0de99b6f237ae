/*
 * Builds the program's long-lived objects, creates the model and ties appearance, version policy
 * and shutdown to them. The constructor sets the look, makes the window and connects the signals;
 * start() runs the sweeps, shows the window and calls startModel(), which fills the empty places
 * of the environment and creates the model. Until that succeeds m_model is null, so the handlers
 * test it before use. Policy refreshes come from start(), from activation and from a timer that a
 * finished refresh sets again.
 */
#include "Tessarin/App/TessarinApp.h"

#include "Tessarin/Account/LoginPasswordAuthenticator.h"
#include "Tessarin/Attachments/Preview/ChatAttachmentPreview.h"
#include "Tessarin/Model/LockArming.h"
#include "Tessarin/Platform/Notifications/StoredReminderCenter.h"

#include "Tessarin/App/MainWindow.h"
#include "Tessarin/App/PreferencesBridge.h"
#include "Tessarin/App/ProfileAvatarBridge.h"
#include "Tessarin/Calls/MicrophoneModeMonitor.h"
#include "Tessarin/Chat/Bubbles/ProgramFileWarning.h"
#include "Tessarin/Chat/ReadAloud/MessageReadAloud.h"
#include "Tessarin/Chat/Selection/MacSelectionExports.h"
#include "Tessarin/Design/AppearanceSwitch.h"
#include "Tessarin/Design/DeferredIconStyle.h"
#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/ProfileAvatarStore.h"
#include "Tessarin/Design/HoverScrollInstaller.h"
#include "Tessarin/Design/Typography.h"
#include "Tessarin/Design/WindowPlacement.h"
#include "Tessarin/Editor/ComposerPaste.h"
#include "Tessarin/Media/LocalImageThumbnailLoader.h"
#include "Tessarin/Media/MediaViewerImageLoader.h"
#include "Tessarin/Model/AppModel.h"
#include "Tessarin/Model/AttachmentFileOpening.h"
#include "Tessarin/Moments/Cover/MomentCoverFlow.h"
#include "Tessarin/Platform/FileTypes/ProgramContent.h"
#include "Tessarin/Platform/Notifications/FreedesktopNotifications.h"
#include "Tessarin/Platform/Notifications/MessageTonePlayer.h"
#include "Tessarin/Platform/Notifications/NotificationBridge.h"
#include "Tessarin/Platform/OpenWith/FileApplications.h"
#include "Tessarin/Screenshots/Pinned/ScreenshotPinnedImageWindow.h"
#include "Tessarin/Screenshots/Results/TemporaryScreenshotFolder.h"
#include "Tessarin/Screenshots/Scrolling/ScrollingCaptureSessions.h"
#include "Tessarin/Services/AppShortcutController.h"
#include "Tessarin/Services/ClientVersionAdmission.h"
#include "Tessarin/Services/DirectUpdater.h"
#include "Tessarin/Services/LifecycleDelegate.h"
#include "Tessarin/Services/UIPerformanceLogWriter.h"
#include "Tessarin/Services/UIPerformanceMonitor.h"
#include "Tessarin/Voice/VoiceRecorder.h"
#include "TessarinCore/Connection/TessarinServer.h"

#include <QApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QPointer>
#include <QSettings>
#include <QStyleFactory>
#include <QStyleHints>
#include <QWindow>

namespace tessarin {

namespace {
std::optional<QUrl> parsedURL(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    const QUrl url(text, QUrl::StrictMode);
    // A bare host name is a valid relative URL even in strict mode, so the scheme is required as
    // well; without one the text counts as not given.
    if (!url.isValid() || url.scheme().isEmpty())
        return std::nullopt;
    return url;
}

// The platform's dark setting: Qt 6.4 has no colour-scheme interface, so the default
// palette's window colour tells.
bool systemPrefersDark(const QPalette& standard)
{
    // Lightness runs from 0 to 255: a window colour at 40 counts as dark, one at 128 as light.
    return standard.color(QPalette::Window).lightness() < 128;
}
} // namespace

// Members are initialised in the order the class declares them, so m_settings is ready for the
// preferences and the microphone monitor built from it. The settings pointer must not be null, as
// it is dereferenced here.
TessarinApp::TessarinApp(Options options, QObject* parent)
    : QObject(parent), m_settings(options.settings), m_environment(std::move(options.modelEnvironment)),
      m_periodicPolicy(options.refreshPolicyPeriodically),
      m_preferences(std::make_unique<AppPreferences>(m_settings, instanceName())),
      m_microphoneMode(std::make_unique<MicrophoneModeMonitor>(*m_settings)),
      m_pinnedScreenshots(std::make_unique<ScreenshotPinnedImageWindow>()),
      m_scrollingCaptures(std::make_unique<ScrollingCaptureSessions>()),
      m_admission(std::make_unique<ClientVersionAdmission>()),
      m_performanceLog(std::make_unique<UIPerformanceLogWriter>(UIPerformanceLogWriter::defaultURL())),
      m_performanceMonitor(std::make_unique<UIPerformanceMonitor>()),
      m_thumbnails(std::make_unique<LocalImageThumbnailLoader>()), m_avatarStore(std::make_unique<ProfileAvatarStore>()),
      m_readAloud(MessageReadAloud::overSystemSpeech()),
      m_lifecycle(std::make_unique<LifecycleDelegate>())
{
    // The updater gets a function instead of a fixed address, so a server changed in the
    // preferences is seen the next time it asks.
    m_updater = std::make_unique<DirectUpdater>(m_settings, [this] { return serverURL(); });
    // Language, font and style are set before the main window is made, so its widgets are built
    // with them from the start.
    const AppInterfaceLanguage language = m_preferences->values().interfaceLanguage;
    InterfaceLanguage::apply(language);
    QFont font = Typography::systemFont(13);
    QApplication::setFont(font);
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(new DeferredIconStyle(fusion));
    HoverScrollInstaller::install();
    m_performanceMonitor->setLog(m_performanceLog.get());
    m_shortcuts = std::make_unique<AppShortcutController>(m_preferences.get());
    m_window = std::make_unique<MainWindow>(this);

    connect(m_admission.get(), &ClientVersionAdmission::blockedChanged, m_window.get(), &MainWindow::refreshContent);
    // The later half of requestQuit(): when the answer there was not to quit at once, a positive
    // reply ends the program here and a negative one leaves it running.
    connect(m_lifecycle.get(), &LifecycleDelegate::terminationReplied, this, [](bool terminate) {
        if (terminate)
            QCoreApplication::quit();
    });
    // The signal carries the old values and the new ones are read back from the preferences, so
    // the look and the language are applied again only when they differ. The model is handed the
    // old set in its own projected form.
    connect(m_preferences.get(), &AppPreferences::valuesChanged, this, [this](const AppPreferenceValues& previous) {
        const AppPreferenceValues& current = m_preferences->values();
        if (previous.appearance != current.appearance)
            applyAppearance();
        if (previous.interfaceLanguage != current.interfaceLanguage)
            InterfaceLanguage::apply(current.interfaceLanguage);
        if (m_model)
            m_model->applyPreferences(PreferencesBridge::project(previous));
    });
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive) {
            refreshPolicy();
            if (m_model)
                m_model->scenePhaseChanged(true);
        } else if (m_model && m_model->applicationActive()) {
            // Reached only while the model counts as active, so a further step such as Inactive to
            // Hidden is not reported to a model that is already inactive.
            m_model->setApplicationActive(false);
        }
    });
    // Single-shot, because refreshPolicy() starts it again when a refresh ends. A refresh that
    // takes 5 seconds is thus followed by the next one 65 seconds after it began, unless
    // activation brings one sooner.
    m_policyTimer.setSingleShot(true);
    m_policyTimer.setInterval(60'000);
    connect(&m_policyTimer, &QTimer::timeout, this, [this] { refreshPolicy(); });
    applyAppearance();
}

TessarinApp::~TessarinApp()
{
    // The window and the shortcuts go before the model they work with. The model in turn goes
    // while m_preferences still exists, since the destructor of a PreferencesBridge calls into it.
    m_window.reset();
    m_shortcuts.reset();
    m_model.reset();
    // The monitor writes to the log until it ends.
    m_performanceMonitor.reset();
    m_performanceLog.reset();
}

QUrl TessarinApp::serverURL(const AppPreferenceValues& preferences)
{
    if (const auto env = parsedURL(qEnvironmentVariable("TESSARIN_SERVER")))
        return *env;
    if (const auto override = parsedURL(preferences.serverURL))
        return *override;
    return TessarinServer::primary();
}

bool TessarinApp::performanceMonitoring() const
{
    // Read from a default QSettings, not from m_settings, so the place it is kept in depends on
    // the application identity set in main(). A missing key counts as on.
    return QSettings().value(QStringLiteral("uiPerformanceMonitoring"), true).toBool();
}

void TessarinApp::setPerformanceMonitoring(bool on)
{
    QSettings().setValue(QStringLiteral("uiPerformanceMonitoring"), on);
}

void TessarinApp::start()
{
    // The sweeps finish before the window is shown and the model is started, so they do not run
    // alongside this run's screens.
    ComposerPaste::sweep();
    AttachmentFileOpening::sweep();
    VoiceRecorder::sweep();
    MomentCoverFlow::sweep();
    TemporaryScreenshotFolder::sweep();
    ChatAttachmentPreview::sweep();
    MacSelectionExports::sweepMailFolders();
    MediaViewerImageLoader::shared().sweep();
    m_window->show();
    // Neither task is awaited: each runs at once up to its first suspension, so the policy refresh
    // does not wait for the model to finish starting.
    startModel();
    refreshPolicy();
}

QCoro::Task<void> TessarinApp::startModel()
{
    // A second call keeps the existing model. After a failed start m_model is still null, so
    // another call tries again.
    if (m_model)
        co_return;
    // A copy is filled in, so m_environment stays as the caller gave it. Each place below gets a
    // default only when it is empty.
    AppModelEnvironment environment = m_environment;
    if (!environment.preferences)
        environment.preferences = std::make_shared<PreferencesBridge>(m_preferences.get());
    if (!environment.authenticator)
        environment.authenticator = std::make_shared<LoginPasswordAuthenticator>();
    // Held weakly, so the callback does not keep the preferences access alive; once that is gone
    // the callback does nothing.
    std::weak_ptr<PreferencesAccess> preferences = environment.preferences;
    m_lockArming = std::make_shared<LockArming>(environment.authenticator, [preferences] {
        if (const std::shared_ptr<PreferencesAccess> kept = preferences.lock())
            kept->setUnlockChecked(true);
    });
    // From here on the model authenticates through the object LockArming hands out, built around
    // the original authenticator. The shortcuts get the same LockArming below, so both sides share
    // its state.
    environment.authenticator = m_lockArming->authenticator();
    if (!environment.avatarCache)
        environment.avatarCache = std::make_shared<ProfileAvatarBridge>(*m_avatarStore);
    if (!environment.settings)
        environment.settings = m_preferences->settings();
    if (!environment.fileOpener) {
        AttachmentFileOpening::Environment opening;
        opening.launch = [](const QUrl& file) { return QDesktopServices::openUrl(file); };
        opening.launchWith = [applications = FileApplications::system()](const QUrl& file, const QString& application) {
            return applications->open(file.toLocalFile(), application);
        };
        opening.runsCode = ProgramContent::runsCode;
        // The window and the model are looked up when a warning is shown, because the model does
        // not exist yet at this point.
        opening.refuseProgram = [this](const QString& file) {
            presentProgramFileWarning(file, m_window.get(), m_model.get());
        };
        QPointer<AppPreferences> preferences = m_preferences.get();
        // With the preferences gone the answer is true, so files then open read-only.
        opening.openFilesReadOnly = [preferences] { return !preferences || preferences->values().openFilesReadOnly; };
        opening.doubleClickIntervalMs = QGuiApplication::styleHints()->mouseDoubleClickInterval();
        environment.fileOpener = std::make_shared<AttachmentFileOpening>(std::move(opening));
    }
    // Guarded, so a request after the window has gone does nothing. The function is set before the
    // notifications are built, since they are given it too.
    QPointer<MainWindow> window = m_window.get();
    environment.showMainWindow = [window] {
        if (window)
            bringWindowForward(window);
    };
    if (!environment.notifications) {
        // These callbacks are made before the model, so each checks both the application and the
        // model when it runs. Without a model, a clicked reminder opens nothing and the store is
        // null.
        QPointer<TessarinApp> app(this);
        auto shown = ReminderCenter::desktop([app](const QString& conversation) {
            if (app && app->m_model)
                app->m_model->openConversation(conversation);
        });
        auto reminders = std::make_shared<StoredReminderCenter>(std::move(shown), [app]() -> ChatStore* {
            return app && app->m_model ? &app->m_model->store() : nullptr;
        });
        // Kept weakly for the rearming below. When the environment brought its own notifications,
        // this function does not set it and finds nothing to rearm.
        m_storedReminders = reminders;
        environment.notifications = std::make_shared<NotificationBridge>(
            std::make_shared<FreedesktopNotifications>(), m_preferences.get(), std::make_shared<MessageTonePlayer>(),
            std::move(reminders), environment.showMainWindow);
    }
    AppShortcutController* shortcuts = m_shortcuts.get();
    environment.registerHotKey = [shortcuts] { shortcuts->registerHotKey(); };
    // An exception leaves m_model null and its text in m_startupError. InstanceNameError comes
    // first so that its own description is used.
    try {
        m_model = std::make_unique<AppModel>(serverURL(), std::move(environment));
    } catch (const AppModel::InstanceNameError& e) {
        m_startupError = e.description();
    } catch (const std::exception& e) {
        m_startupError = QString::fromUtf8(e.what());
    }
    if (!m_model) {
        // The error is already stored here, so the rebuilt content can show it before the signal
        // goes out.
        m_window->refreshContent();
        emit startupFailed();
        co_return;
    }
    m_lifecycle->setModel(m_model.get());
    m_shortcuts->attach(m_window.get(), m_model.get());
    m_shortcuts->setLockArming(m_lockArming);
    // Reminders kept from earlier runs are scheduled once the account's store is open.
    if (const std::shared_ptr<StoredReminderCenter> reminders = m_storedReminders.lock()) {
        AppModel* observed = m_model.get();
        // The slot runs on each phase change and rearms whenever the phase is ready. The weak
        // pointer keeps the connection from prolonging the reminders' life.
        connect(observed, &AppModel::phaseChanged, this, [observed, weak = m_storedReminders] {
            const std::shared_ptr<StoredReminderCenter> kept = weak.lock();
            if (kept && observed->phase().is(AppPhase::Kind::ready))
                kept->rearm();
        });
    }
    m_window->refreshContent();
    // Listeners find the model already joined to the lifecycle and the shortcuts, but not yet
    // started.
    emit modelCreated();
    QPointer<TessarinApp> self(this);
    AppModel* model = m_model.get();
    QCoro::Task<void> starting = model->start();
    // The last step on purpose: the application may be gone when the await returns, and nothing of
    // it is used afterwards.
    co_await std::move(starting);
}

QCoro::Task<void> TessarinApp::refreshPolicy()
{
    // Stopped first, so a refresh brought on by activation is not followed at once by the one the
    // timer had pending.
    m_policyTimer.stop();
    QPointer<TessarinApp> self(this);
    QCoro::Task<void> refreshing = m_admission->refresh(serverURL());
    co_await std::move(refreshing);
    // The application may have ended during the await, so self is tested before any member. With
    // the window hidden the timer stays off, and the loop resumes with the next activation.
    if (self && self->m_periodicPolicy && self->m_window && self->m_window->isVisible())
        self->m_policyTimer.start();
}

void TessarinApp::applyAppearance()
{
    // Taken once, on the first call from the constructor and before the switch below, so the
    // system choice is judged by the original palette and not by one set since.
    static const QPalette standard = QApplication::palette();
    Appearance appearance = systemPrefersDark(standard) ? Appearance::dark : Appearance::light;
    switch (m_preferences->values().appearance) {
    case AppAppearance::light: appearance = Appearance::light; break;
    case AppAppearance::dark: appearance = Appearance::dark; break;
    case AppAppearance::system: break;
    }
    switchAppearance(appearance);
}

void TessarinApp::requestQuit()
{
    // Any other answer does nothing here; the quit then comes from the terminationReplied handler
    // in the constructor.
    if (m_lifecycle->shouldTerminate() == LifecycleDelegate::Answer::terminateNow)
        QCoreApplication::quit();
}

} // namespace tessarin

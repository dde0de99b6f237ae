/*
 * Runs the main window and picks which screen fills it: the version gate, a start-up failure, a
 * progress spinner or the root view. refreshContent() makes that choice from the application's
 * current state and has to run again when that state changes; screens are made when first needed
 * and stay in the stack. Menu actions and close events pass their requests on to the application
 * object and its services.
 */
#include "Tessarin/App/MainWindow.h"

#include "Tessarin/App/AppFeatureSections.h"
#include "Tessarin/App/TessarinApp.h"
#include "Tessarin/CallWindow/CallWindowHook.h"
#include "Tessarin/Design/ContentUnavailableView.h"
#include "Tessarin/Design/Spinner.h"
#include "Tessarin/Design/WindowPlacement.h"
#include "Tessarin/Model/AppModel.h"
#include "Tessarin/Services/ClientVersionAdmission.h"
#include "Tessarin/Services/ClientVersionGateView.h"
#include "Tessarin/Services/DirectUpdater.h"
#include "Tessarin/Services/LifecycleDelegate.h"
#include "Tessarin/Services/UIPerformanceLogWriter.h"
#include "Tessarin/Services/UIPerformanceMonitor.h"
#include "Tessarin/Settings/DirectWhatsNewPresentation.h"
#include "Tessarin/Settings/SettingsWindow.h"
#include "Tessarin/Shell/ChatShortcutRouting.h"
#include "Tessarin/Shell/RootView.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QFileInfo>
#include <QMenuBar>
#include <QMessageBox>
#include <QStackedWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace tessarin {

MainWindow::MainWindow(TessarinApp* app, QWidget* parent) : QMainWindow(parent), m_app(app), m_stack(new QStackedWidget)
{
    setWindowTitle(QStringLiteral("Tessarin"));
    resize(defaultWidth, defaultHeight);
    // The content's minimum, not the window's: the menu bar comes on top of it, and the window's
    // own minimum then follows from its layout.
    m_stack->setMinimumSize(500, 560);
    setCentralWidget(m_stack);
    // Must exist before refreshContent(), whose last step uses it through updateReleaseNotes().
    m_releaseNotes = new DirectWhatsNewPresentation(m_app->updater(), m_stack);
    buildMenus();
    refreshContent();
}

QWidget* MainWindow::content() const { return m_stack->currentWidget(); }

// The tests run in order of priority: a blocked version hides everything else, even a root view
// that is already running; then a missing model gives the failure or the spinner; only then comes
// the root view. Every branch sets wanted, so the stack is never handed null.
void MainWindow::refreshContent()
{
    QWidget* wanted = nullptr;
    if (m_app->admission()->blocked()) {
        if (!m_gate)
            m_gate = new ClientVersionGateView(m_app->admission(), m_app->updater(), [app = m_app] { app->refreshPolicy(); });
        wanted = m_gate;
    } else if (!m_app->model()) {
        if (m_app->startupError()) {
            if (!m_failure)
                m_failure = new ContentUnavailableView(tr("无法启动"), AppIcon::alertTriangle, *m_app->startupError());
            wanted = m_failure;
        } else {
            if (!m_progress) {
                m_progress = new QWidget;
                auto* layout = new QVBoxLayout(m_progress);
                layout->addWidget(new Spinner(20), 0, Qt::AlignCenter);
            }
            wanted = m_progress;
        }
    } else {
        // Kept across refreshes: when the gate covers the root view and later lifts, the same
        // pages come back with their state.
        if (!m_root) {
            // Designated initialisers have to follow the order of the struct's members, and a
            // member left out stays null.
            const AppSectionServices services{.model = m_app->model(),
                                              .preferences = m_app->preferences(),
                                              .monitor = m_app->performanceMonitor(),
                                              .thumbnails = m_app->thumbnails(),
                                              .avatarStore = m_app->avatarStore(),
                                              .readAloud = m_app->readAloud(),
                                              .pinnedScreenshots = m_app->pinnedScreenshots(),
                                              .scrollingCaptures = m_app->scrollingCaptures()};
            m_root = new RootView(m_app->model(), m_app->preferences(), appFeatureSections(services),
                                  m_app->performanceMonitor(), m_app->avatarStore());
            // The application's coordinator runs on the system clock.
            new CallWindowHook(m_app->model()->calls(), *m_app->microphoneMode(), std::make_shared<SystemCallClock>(),
                               m_app->avatarStore(), m_root);
            // Connected in this block, which runs once per root view; further down, every refresh
            // would add another connection.
            connect(m_root, &RootView::settingsRequested, this, &MainWindow::showSettings);
            if (m_app->shortcuts())
                routeChatShortcuts(m_app->shortcuts(), m_root);
            connect(m_app->model(), &AppModel::phaseChanged, this, &MainWindow::updateReleaseNotes);
        }
        wanted = m_root;
    }
    if (m_stack->indexOf(wanted) < 0)
        m_stack->addWidget(wanted);
    m_stack->setCurrentWidget(wanted);
    // The monitor is switched on only while the root view is the chosen screen and recording is
    // enabled, so a refresh that brings up the gate switches it off.
    m_app->performanceMonitor()->configure(this, m_root && wanted == m_root && m_app->performanceMonitoring());
    if (m_settings)
        m_settings->refresh();
    // Comes after setCurrentWidget(), because it compares content() with the root view.
    updateReleaseNotes();
}

void MainWindow::updateReleaseNotes()
{
    const AppModel* model = m_app->model();
    // Release notes wait until the root view is in front and its model is neither loading nor
    // locked; every other phase counts as ready. The phaseChanged connection brings control back
    // here when the phase moves on.
    const bool usable = m_root && content() == m_root && model && !model->phase().is(AppPhase::Kind::loading) &&
                        !model->phase().is(AppPhase::Kind::locked);
    m_releaseNotes->setMainReady(usable);
}

SettingsWindow* MainWindow::settingsWindow() const { return m_settings; }

SettingsWindow* MainWindow::showSettings()
{
    if (!m_settings) {
        SettingsWindow::Sources sources;
        // A getter, since settings can be opened from the menu before there is a model.
        sources.model = [app = m_app] { return app->model(); };
        sources.preferences = m_app->preferences();
        sources.admission = m_app->admission();
        sources.updater = m_app->updater();
        sources.shortcuts = m_app->shortcuts();
        sources.avatarStore = m_app->avatarStore();
        sources.retryPolicy = [app = m_app] { app->refreshPolicy(); };
        m_settings = new SettingsWindow(std::move(sources), this);
        // Placed once, on creation, so showing the same window again leaves it where the user
        // moved it.
        placeWindow(m_settings, this);
    }
    m_settings->show();
    m_settings->raise();
    m_settings->activateWindow();
    return m_settings;
}

void MainWindow::buildMenus()
{
    QMenu* appMenu = menuBar()->addMenu(QStringLiteral("Tessarin"));
    QAction* check = appMenu->addAction(tr("检查更新…"));
    connect(check, &QAction::triggered, this, [this] { m_app->updater()->checkForUpdates(); });
    connect(m_app->updater(), &DirectUpdater::canCheckForUpdatesChanged, check,
            [check, updater = m_app->updater()] { check->setEnabled(updater->canCheckForUpdates()); });
    // Tied to the updater, not to the menu action, so a check begun elsewhere reports here as
    // well. A result other than these three shows no box.
    connect(m_app->updater(), &DirectUpdater::checkFinished, this, [this](DirectUpdater::CheckResult result) {
        if (result == DirectUpdater::CheckResult::upToDate)
            QMessageBox::information(this, tr("检查更新"), tr("已是最新版本。"));
        else if (result == DirectUpdater::CheckResult::failed)
            QMessageBox::warning(this, tr("检查更新"), tr("暂时无法获取更新信息，请检查网络后重试。"));
        else if (result == DirectUpdater::CheckResult::noUpdatePage)
            QMessageBox::information(this, tr("检查更新"), tr("有新版本可用，请从官方渠道下载安装。"));
    });
    QAction* settings = appMenu->addAction(tr("设置…"));
    settings->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    connect(settings, &QAction::triggered, this, &MainWindow::showSettings);
    appMenu->addSeparator();
    QAction* quit = appMenu->addAction(tr("退出 Tessarin"));
    quit->setShortcut(QKeySequence::Quit);
    connect(quit, &QAction::triggered, this, [this] { m_app->requestQuit(); });

    QMenu* performance = menuBar()->addMenu(tr("性能监测"));
    QAction* record = performance->addAction(tr("记录界面性能"));
    record->setCheckable(true);
    // Set before toggled is connected, so the starting state is not taken for a change by the user
    // and triggers no refresh.
    record->setChecked(m_app->performanceMonitoring());
    connect(record, &QAction::toggled, this, [this](bool on) {
        // Stored first, because refreshContent() reads the setting back when it configures the
        // monitor.
        m_app->setPerformanceMonitoring(on);
        refreshContent();
    });
    connect(performance->addAction(tr("显示性能日志")), &QAction::triggered, this, [this] {
        const QFileInfo log(m_app->performanceLog()->url());
        // absolutePath() leaves out the file name, so for a log at /a/ui.log the folder /a opens.
        QDesktopServices::openUrl(QUrl::fromLocalFile(log.absolutePath()));
    });
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // Closing the main window quits: the model closes the database first. The quit that
    // follows closes every window again, and this time the window goes.
    if (m_app->lifecycle()->readyToTerminate()) {
        event->accept();
        return;
    }
    // The first close is refused and turned into the same quit request the menu makes; the window
    // stays up until the lifecycle reports that it is ready.
    event->ignore();
    m_app->requestQuit();
}

} // namespace tessarin

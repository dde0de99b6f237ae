/*
 * Runs screen captures for the conversation page and hands each result to the presenter. A capture
 * is a coroutine that can finish long after it was started, so it holds guarded pointers and
 * checks them again after the wait. The settings sheet is tracked by a guarded pointer too, and
 * the page state's flag for it is set on opening and cleared when the sheet finishes.
 */
#include "Tessarin/Chat/Conversation/ChatScreenshots.h"

#include "Tessarin/Preferences/AppPreferences.h"
#include "Tessarin/Chat/Conversation/ChatPageContext.h"
#include "Tessarin/Platform/ScreenCapture/X11ScreenCaptureSource.h"
#include "Tessarin/Screenshots/Editor/ScreenshotCaptureController.h"
#include "Tessarin/Screenshots/Preview/ScreenshotSettingsView.h"
#include "Tessarin/Screenshots/Results/ScreenshotResultPresenter.h"
#include "Tessarin/Screenshots/Results/TemporaryScreenshotFolder.h"

namespace tessarin {

namespace {

QCoro::Task<void> runCapture(QPointer<ChatScreenshots> screenshots, QPointer<ScreenshotCaptureController> capture,
                             bool hideWindow, QPointer<QWidget> source)
{
    if (!capture)
        co_return;
    QCoro::Task<ScreenshotCaptureResult> capturing = capture->capture(hideWindow, source);
    const ScreenshotCaptureResult result = co_await std::move(capturing);
    // The wait may outlast the page, so the pointer is tested here and not only at the start. Once
    // the result is presented, this function leaves its file alone.
    if (screenshots && screenshots->results()) {
        screenshots->results()->present(result);
        co_return;
    }
    // The page went away meanwhile: nobody will show the picture.
    if (const auto* captured = std::get_if<ScreenshotCaptureResult::Captured>(&result.value))
        removeTemporaryScreenshot(captured->url);
    else if (const auto* forward = std::get_if<ScreenshotCaptureResult::Forward>(&result.value))
        removeTemporaryScreenshot(forward->url);
}

} // namespace

ChatScreenshots::ChatScreenshots(ChatPageContext& page, QObject* parent) : QObject(parent), m_page(page)
{
    const ChatViewEnvironment& given = page.environment;
    // A factory in the environment replaces the controller built below, and receives only the page
    // widget: the desktop source, settings, pins and scrolling captures are then its own concern.
    if (given.makeScreenshotCapture) {
        m_capture = given.makeScreenshotCapture(page.page);
    } else {
        ScreenshotEditorEnvironment environment;
        environment.desktop = std::make_shared<X11ScreenCaptureSource>();
        environment.settings = given.preferences ? given.preferences->settings() : nullptr;
        environment.pinnedScreenshots = given.pinnedScreenshots;
        environment.scrollingCaptures = given.scrollingCaptures;
        m_capture = new ScreenshotCaptureController(std::move(environment), page.page);
    }
    m_results = new ScreenshotResultPresenter(page.model, given.avatarStore, page.page, page.page);
}

ScreenshotSettingsView* ChatScreenshots::settings() const { return m_settings; }

void ChatScreenshots::captureScreenshot(bool hideWindow)
{
    // A request while one runs is answered by the controller as busy, shown as the alert.
    runCapture(this, m_capture, hideWindow, ScreenshotCaptureController::applicationWindow());
}

void ChatScreenshots::captureAsPreferred()
{
    const AppPreferences* preferences = m_page.environment.preferences;
    // Without preferences this is false, so the window stays visible.
    captureScreenshot(preferences && preferences->values().hideScreenshotWindow);
}

void ChatScreenshots::screenshotShortcutPressed()
{
    if (m_page.isActive())
        captureAsPreferred();
}

void ChatScreenshots::showSettings()
{
    // The pointer clears itself when the closed sheet is deleted, so the next request builds a new
    // one.
    if (m_settings) {
        m_settings->raise();
        return;
    }
    auto* sheet = new ScreenshotSettingsView(m_page.environment.preferences, m_page.page);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    connect(sheet, &QDialog::finished, this, [this] {
        m_page.state.showingScreenshotSettings = false;
        m_page.sheetEnded();
    });
    m_page.state.showingScreenshotSettings = true;
    m_settings = sheet;
    sheet->open();
}

} // namespace tessarin

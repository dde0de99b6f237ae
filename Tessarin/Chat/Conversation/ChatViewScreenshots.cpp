// The conversation page's screenshots: captures started from the composer's screenshot button,
// its options menu and the screenshot key, what becomes of their result, and the settings sheet.

#include "Tessarin/Chat/Conversation/ChatView.h"
#include "Tessarin/Platform/ScreenCapture/X11ScreenCaptureSource.h"
#include "Tessarin/Preferences/AppPreferences.h"
#include "Tessarin/Screenshots/Editor/ScreenshotCaptureController.h"
#include "Tessarin/Screenshots/Preview/ScreenshotSettingsView.h"
#include "Tessarin/Screenshots/Results/ScreenshotResultPresenter.h"
#include "Tessarin/Screenshots/Results/TemporaryScreenshotFolder.h"

namespace tessarin {

namespace {

// Runs on after captureScreenshot() has returned, so page, controller and source widget are held
// as QPointers that turn null if their object dies during the wait. The result goes to the page's
// presenter if both still exist; otherwise the temporary file of a Captured or Forward result is
// removed here.
QCoro::Task<void> runCapture(QPointer<ChatView> view, QPointer<ScreenshotCaptureController> capture, bool hideWindow,
                             QPointer<QWidget> source)
{
    if (!capture)
        co_return;
    QCoro::Task<ScreenshotCaptureResult> capturing = capture->capture(hideWindow, source);
    const ScreenshotCaptureResult result = co_await std::move(capturing);
    if (view && view->screenshotResults()) {
        view->screenshotResults()->present(result);
        co_return;
    }
    // The page went away meanwhile: nobody will show the picture.
    if (const auto* captured = std::get_if<ScreenshotCaptureResult::Captured>(&result.value))
        removeTemporaryScreenshot(captured->url);
    else if (const auto* forward = std::get_if<ScreenshotCaptureResult::Forward>(&result.value))
        removeTemporaryScreenshot(forward->url);
}

} // namespace

// Has to run before captureScreenshot() can do anything, since runCapture() returns at once
// without a controller. A factory in the environment takes precedence over the X11 source; either
// way the page is handed over as the parent.
void ChatView::makeScreenshotCapture()
{
    if (m_environment.makeScreenshotCapture) {
        m_screenshotCapture = m_environment.makeScreenshotCapture(this);
    } else {
        ScreenshotEditorEnvironment environment;
        environment.desktop = std::make_shared<X11ScreenCaptureSource>();
        environment.settings = m_environment.preferences ? m_environment.preferences->settings() : nullptr;
        environment.pinnedScreenshots = m_environment.pinnedScreenshots;
        environment.scrollingCaptures = m_environment.scrollingCaptures;
        m_screenshotCapture = new ScreenshotCaptureController(std::move(environment), this);
    }
    // Made for both branches: runCapture() looks the presenter up through the page when the
    // capture ends.
    m_screenshotResults = new ScreenshotResultPresenter(m_model, this, this);
}

// The task is not awaited, so this returns while the capture is still going on.
void ChatView::captureScreenshot(bool hideWindow)
{
    // A request while one runs is answered by the controller as busy, shown as the alert.
    runCapture(this, m_screenshotCapture, hideWindow, ScreenshotCaptureController::applicationWindow());
}

void ChatView::screenshotShortcutPressed()
{
    if (!isActive())
        return;
    // Without preferences the window stays visible.
    captureScreenshot(m_environment.preferences && m_environment.preferences->values().hideScreenshotWindow);
}

ScreenshotSettingsView* ChatView::screenshotSettings() const { return m_screenshotSettings; }

// Keeps to one sheet: a second request raises the one already open.
void ChatView::showScreenshotSettings()
{
    if (m_screenshotSettings) {
        m_screenshotSettings->raise();
        return;
    }
    auto* sheet = new ScreenshotSettingsView(m_environment.preferences, this);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    // finished comes for accepting and rejecting alike, so the flag is cleared however the sheet
    // closes. With the page as context, the handler is dropped if the page dies first.
    connect(sheet, &QDialog::finished, this, [this] {
        m_state.showingScreenshotSettings = false;
        sheetEnded();
    });
    m_state.showingScreenshotSettings = true;
    m_screenshotSettings = sheet;
    sheet->open();
}

} // namespace tessarin

#pragma once

#include <QObject>
#include <QPointer>

namespace tessarin {

class ScreenshotCaptureController;
class ScreenshotResultPresenter;
class ScreenshotSettingsView;
struct ChatPageContext;

// The conversation page's screenshots: captures started from the composer's screenshot button,
// its options menu and the screenshot key, what becomes of their result, and the settings sheet.
class ChatScreenshots : public QObject {
    Q_OBJECT
public:
    ChatScreenshots(ChatPageContext& page, QObject* parent = nullptr);

    ScreenshotCaptureController* capture() const { return m_capture; }
    // What became of the last capture: its preview, forward sheet or failure alert.
    ScreenshotResultPresenter* results() const { return m_results; }
    ScreenshotSettingsView* settings() const;

    void captureScreenshot(bool hideWindow);
    // With the window hidden or not as the preferences say.
    void captureAsPreferred();
    void screenshotShortcutPressed();
    void showSettings();

private:
    ChatPageContext& m_page;
    ScreenshotCaptureController* m_capture = nullptr;
    ScreenshotResultPresenter* m_results = nullptr;
    QPointer<ScreenshotSettingsView> m_settings;
};

} // namespace tessarin

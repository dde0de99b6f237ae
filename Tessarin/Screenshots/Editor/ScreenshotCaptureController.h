#pragma once

#include "Tessarin/Screenshots/Editor/ScreenshotEditorEnvironment.h"
#include "Tessarin/Screenshots/Results/ScreenshotCaptureResult.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <memory>
#include <stop_token>

class QWidget;

namespace tessarin {

class ScreenshotEditorController;

// Runs one screenshot at a time for a conversation page: every capture gets a new editor
// session, and a request while one runs fails at once as busy. Main thread.
class ScreenshotCaptureController : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isCapturing READ isCapturing NOTIFY isCapturingChanged)
public:
    explicit ScreenshotCaptureController(ScreenshotEditorEnvironment environment, QObject* parent = nullptr);
    // A capture still running ends as cancelled.
    ~ScreenshotCaptureController() override;

    bool isCapturing() const { return m_capturing; }
    // The running capture's session.
    ScreenshotEditorController* editor() const;

    // Never throws. Without `sourceWindow` the application's active window is used, else its
    // main window, else none.
    QCoro::Task<ScreenshotCaptureResult> capture(bool hideWindow, QWidget* sourceWindow = nullptr);

    // The window a capture started from elsewhere returns to.
    static QWidget* applicationWindow();

signals:
    void isCapturingChanged();

private:
    ScreenshotEditorEnvironment m_environment;
    bool m_capturing = false;
    std::weak_ptr<ScreenshotEditorController> m_editor;
    std::stop_source m_stop;
};

} // namespace tessarin

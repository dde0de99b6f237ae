/*
 * Runs a capture as a coroutine around a fresh editor session and refuses a second one while
 * m_capturing is set. The coroutine owns the session; m_editor only observes it, so that editor()
 * and the destructor can reach it while it runs.
 */
#include "Tessarin/Screenshots/Editor/ScreenshotCaptureController.h"

#include "Tessarin/Screenshots/Editor/ScreenshotEditorController.h"

#include <QApplication>
#include <QMainWindow>
#include <QPointer>

namespace tessarin {

ScreenshotCaptureController::ScreenshotCaptureController(ScreenshotEditorEnvironment environment, QObject* parent)
    : QObject(parent), m_environment(std::move(environment))
{
}

ScreenshotCaptureController::~ScreenshotCaptureController()
{
    // The stop token and the direct cancel both reach a running session. The lock yields null when
    // none is alive.
    m_stop.request_stop();
    if (const std::shared_ptr<ScreenshotEditorController> editor = m_editor.lock())
        editor->cancelSession();
}

ScreenshotEditorController* ScreenshotCaptureController::editor() const { return m_editor.lock().get(); }

QWidget* ScreenshotCaptureController::applicationWindow()
{
    if (QWidget* active = QApplication::activeWindow())
        return active;
    const QList<QWidget*> windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows) {
        if (qobject_cast<QMainWindow*>(window) && window->isVisible())
            return window;
    }
    return nullptr;
}

QCoro::Task<ScreenshotCaptureResult> ScreenshotCaptureController::capture(bool hideWindow, QWidget* sourceWindow)
{
    if (m_capturing) {
        co_return ScreenshotCaptureResult{ScreenshotCaptureResult::Failed{
            ScreenshotCaptureFailure(ScreenshotCaptureFailure::Kind::busy, tr("已有截图正在进行"))}};
    }
    m_capturing = true;
    emit isCapturingChanged();
    // Held here for the whole run, so the session outlives a page that goes away meanwhile.
    const auto editor = std::make_shared<ScreenshotEditorController>(m_environment);
    m_editor = editor;
    QWidget* window = sourceWindow ? sourceWindow : applicationWindow();
    // The controller may be destroyed while the coroutine waits, so members are touched afterwards
    // only if this pointer is still set.
    const QPointer<ScreenshotCaptureController> self(this);
    QCoro::Task<ScreenshotCaptureResult> running = editor->run(hideWindow, window, m_stop.get_token());
    const ScreenshotCaptureResult result = co_await std::move(running);
    if (self) {
        m_editor.reset();
        if (m_capturing) {
            m_capturing = false;
            emit isCapturingChanged();
        }
    }
    // The result is a local of the coroutine, so the caller gets it even if the controller is
    // gone.
    co_return result;
}

} // namespace tessarin

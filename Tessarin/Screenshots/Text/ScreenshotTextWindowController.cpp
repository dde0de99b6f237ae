/*
 * Opens text windows and ties each one's lifetime to its close event. open() builds the
 * controller, enters it in the registry and shows the window; the event filter then catches the
 * close, stops the work, removes the entry and schedules deletion.
 */
#include "Tessarin/Screenshots/Text/ScreenshotTextWindowController.h"

#include "Tessarin/Design/WindowPlacement.h"
#include "Tessarin/Screenshots/Text/ScreenshotTextState.h"
#include "Tessarin/Screenshots/Text/ScreenshotTextView.h"

#include <QEvent>
#include <QHash>
#include <QVBoxLayout>

namespace tessarin {

namespace {

// The only owner of each open window's controller.
QHash<QUuid, ScreenshotTextWindowController*>& textWindowRegistry()
{
    static QHash<QUuid, ScreenshotTextWindowController*> registry;
    return registry;
}

} // namespace

// The controller is parent of the state and holds the window, which adopts the view through its
// layout. On destruction the window and view go first, as a member, and the state follows as a
// child object, so the view's pointer to it stays valid.
ScreenshotTextWindowController::ScreenshotTextWindowController(QImage image, bool translate,
                                                               std::function<void()> onClose,
                                                               ScreenshotTextServices services)
    : m_state(new ScreenshotTextState(std::move(image), translate, std::move(services.recognizer),
                                      std::move(services.translation), this)),
      m_onClose(std::move(onClose)), m_window(std::make_unique<QWidget>(nullptr, Qt::Window)),
      m_view(new ScreenshotTextView(m_state))
{
    m_window->setWindowTitle(translate ? tr("截图翻译") : tr("提取文字"));
    m_window->setMinimumSize(minimumWindowSize);
    m_window->resize(windowSize);
    auto* layout = new QVBoxLayout(m_window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    m_window->installEventFilter(this);
}

ScreenshotTextWindowController::~ScreenshotTextWindowController() = default;

void ScreenshotTextWindowController::open(QImage image, bool translate, std::function<void()> onClose,
                                          ScreenshotTextServices services)
{
    auto* controller = new ScreenshotTextWindowController(std::move(image), translate, std::move(onClose),
                                                          std::move(services));
    QWidget* window = controller->window();
    placeWindow(window);
    textWindowRegistry().insert(controller->identifier(), controller);
    // Showing the window also shows the view, which starts recognition.
    window->show();
    window->raise();
    window->activateWindow();
}

// The pointers are borrowed and last only until their window closes.
QList<ScreenshotTextWindowController*> ScreenshotTextWindowController::openWindows()
{
    return textWindowRegistry().values();
}

bool ScreenshotTextWindowController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window.get() && event->type() == QEvent::Close)
        windowWillClose();
    // The base returns false, so the window still handles its own close.
    return QObject::eventFilter(watched, event);
}

void ScreenshotTextWindowController::windowWillClose()
{
    m_state->stop();
    // Released once the close has been handled, window, view and state with it.
    if (textWindowRegistry().remove(m_identifier))
        deleteLater();
    // Emptying the member first lets the action run once even if another close event arrives. By
    // now the registry no longer lists this window, so openWindows() called from the action leaves
    // it out.
    if (const std::function<void()> onClose = std::exchange(m_onClose, {}))
        onClose();
}

} // namespace tessarin

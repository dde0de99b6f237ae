#pragma once

#include <QWidget>

#include <functional>

namespace tessarin {

class CaptureOverlayView;

// The borderless window that covers one display above every other window while a screenshot is
// taken; its content is the display's overlay view. Escape that nothing inside used goes to
// `onEscape`. Main thread.
class CaptureOverlayPanel : public QWidget {
    Q_OBJECT
public:
    // Takes the view. `geometry` is the display's rectangle in the toolkit's space.
    CaptureOverlayPanel(CaptureOverlayView* view, const QRect& geometry);

    CaptureOverlayView* view() const { return m_view; }
    // Shows the panel over its display, full screen where it is exactly one screen.
    void present();

    std::function<void()> onEscape;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    CaptureOverlayView* m_view;
};

} // namespace tessarin

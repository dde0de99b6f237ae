#include "Tessarin/Screenshots/Editor/CaptureOverlayPanel.h"

#include "Tessarin/Platform/Desktop/AllDesktopsHint.h"
#include "Tessarin/Screenshots/Editor/CaptureOverlayView.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>

namespace tessarin {

CaptureOverlayPanel::CaptureOverlayPanel(CaptureOverlayView* view, const QRect& geometry)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::NoDropShadowWindowHint)
    , m_view(view)
{
    setWindowTitle(tr("Tessarin 截图"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    setGeometry(geometry);
    view->setParent(this);
    view->move(0, 0);
    view->show();
}

void CaptureOverlayPanel::present()
{
    // On whichever virtual desktop the user is looking at.
    requestAllDesktops(this);
    for (QScreen* screen : QGuiApplication::screens()) {
        if (screen->geometry() == geometry()) {
            // Full screen, so that the window manager lets it cover its panels and docks too.
            setScreen(screen);
            setWindowState(Qt::WindowFullScreen);
            break;
        }
    }
    show();
    raise();
}

void CaptureOverlayPanel::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && onEscape) {
        onEscape();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace tessarin

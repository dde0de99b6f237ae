#include "Tessarin/Screenshots/Pinned/PinnedPanel.h"

#include "Tessarin/Platform/Desktop/AllDesktopsHint.h"

#include <QCloseEvent>

namespace tessarin {

PinnedPanel::PinnedPanel() : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setWindowTitle(tr("置顶截图"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    // Where the picture does not fill the window, the desktop shows through.
    setAttribute(Qt::WA_TranslucentBackground);
    setMinimumSize(32, 32);
    requestAllDesktops(this);
}

void PinnedPanel::closeEvent(QCloseEvent* event)
{
    event->accept();
    emit aboutToClose();
}

} // namespace tessarin

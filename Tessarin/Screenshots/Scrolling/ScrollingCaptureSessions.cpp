/*
 * Holds running captures by identifier, owning each as a child from insertion until its ended
 * signal removes it.
 */
#include "Tessarin/Screenshots/Scrolling/ScrollingCaptureSessions.h"

#include "Tessarin/Screenshots/Scrolling/ScreenshotScrollingCapture.h"

namespace tessarin {

ScrollingCaptureSessions::ScrollingCaptureSessions(QObject* parent) : QObject(parent) {}

void ScrollingCaptureSessions::insert(ScreenshotScrollingCapture* capture)
{
    // As children, captures still running are deleted along with this object.
    capture->setParent(this);
    m_active.insert(capture->identifier(), capture);
    connect(capture, &ScreenshotScrollingCapture::ended, this, [this, capture] {
        m_active.remove(capture->identifier());
        // Later: the capture is still calling its completion.
        capture->deleteLater();
    });
}

} // namespace tessarin

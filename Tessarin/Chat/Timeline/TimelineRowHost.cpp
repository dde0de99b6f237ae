/*
 * Wraps one content widget, keeps it at the host's full size and tells the owner when its wanted
 * height changes. New content, a new width and a layout request all lead to reportHeight, which
 * stays silent while the height is the same.
 */
#include "Tessarin/Chat/Timeline/TimelineRowHost.h"

#include <QCoreApplication>
#include <QEvent>
#include <QResizeEvent>

#include <cmath>

namespace tessarin {

TimelineRowHost::TimelineRowHost(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_NoSystemBackground);
}

void TimelineRowHost::setContent(QWidget* content, bool contentOnly, int contentKind, int contentShape)
{
    m_contentKind = content ? contentKind : 0;
    m_contentShape = content ? contentShape : 0;
    if (content != m_content) {
        delete m_content.data();
        m_content = content;
        if (content) {
            content->setParent(this);
            content->setGeometry(rect());
            content->show();
        }
    } else if (content) {
        // The same widget updated for a row: its layout settles now, as a new one's does when it
        // is shown, so that the size it asks for is not a late request measuring the row again.
        QCoreApplication::sendPostedEvents(content, QEvent::LayoutRequest);
    }
    // No measured height is negative, so this forces a report for the new content even at the
    // former height.
    m_reportedHeight = -1;
    reportHeight();
    // Drops the requests queued by the swap itself, which would otherwise reach event() and call
    // intrinsicChanged.
    if (contentOnly)
        QCoreApplication::removePostedEvents(this, QEvent::LayoutRequest);
}

double TimelineRowHost::fittingHeight(double width) const
{
    if (!m_content)
        return 0;
    // Rounded down but at least 1: 320.7 is measured at 320 and 0.4 at 1.
    const int w = std::max(1, int(std::floor(width)));
    const int h = m_content->hasHeightForWidth() ? m_content->heightForWidth(w) : m_content->sizeHint().height();
    return std::ceil(std::max(h, 0) * 1.0);
}

bool TimelineRowHost::event(QEvent* event)
{
    if (event->type() == QEvent::LayoutRequest) {
        if (intrinsicChanged)
            intrinsicChanged();
        reportHeight();
    }
    return QWidget::event(event);
}

void TimelineRowHost::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_content)
        m_content->setGeometry(rect());
    // Only the width affects the measurement, so an owner that answers heightChanged by resizing
    // the height does not set off another one.
    if (event->size().width() != event->oldSize().width())
        reportHeight();
}

void TimelineRowHost::reportHeight()
{
    // Nothing is recorded without a width, so the first resize to a real width still reports.
    if (!m_content || width() <= 0)
        return;
    const double h = fittingHeight(width());
    if (h == m_reportedHeight)
        return;
    m_reportedHeight = h;
    if (heightChanged)
        heightChanged(h);
}

} // namespace tessarin

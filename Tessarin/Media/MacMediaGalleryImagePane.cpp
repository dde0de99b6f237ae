/*
 * Draws one picture centred in the pane and turns mouse, wheel and pinch input into panning and
 * zooming. Zoom and the actual-pixels mode live in the viewer state: input handlers only ask it to
 * change, and its signals bring the repaint. The pan offset is kept here and is added to the
 * centre when painting. The displayed size is worked out afresh for each paint, so a resize needs
 * no extra step.
 */
#include "Tessarin/Media/MacMediaGalleryImagePane.h"

#include "Tessarin/Media/MediaViewerState.h"

#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QWheelEvent>

namespace tessarin {

namespace {

// Movement in points below which a press still counts as a click.
constexpr double dragThreshold = 2;
constexpr double scrollStep = 1.1;

} // namespace

MacMediaGalleryImagePane::MacMediaGalleryImagePane(MediaViewerState* viewer, QWidget* parent)
    : QWidget(parent), m_viewer(viewer)
{
    setAccessibleName(tr("缩略图"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    connect(viewer, &MediaViewerState::zoomChanged, this, qOverload<>(&QWidget::update));
    connect(viewer, &MediaViewerState::actualPixelsChanged, this, qOverload<>(&QWidget::update));
}

void MacMediaGalleryImagePane::setPicture(const QImage& picture, QSizeF sourceSize)
{
    // The pan stays as it was; a caller that shows another picture calls resetPan as well.
    m_picture = picture;
    m_sourceSize = sourceSize;
    update();
}

QSizeF MacMediaGalleryImagePane::displaySize(QSizeF sourceSize, QSizeF pane, double displayScale, double zoom,
                                             bool actualPixels)
{
    // Source pixels become points first: 4000 by 3000 at scale 2 is 2000 by 1500. In a pane of
    // 1112 by 774 the room is 1000 by 750, so the fit is 0.5 and the picture 1000 by 750 at zoom
    // 1. The lower bounds of 1 prevent a division by zero for an empty source and keep the result
    // at least one point wide and high.
    const double scale = std::max(displayScale, 1.0);
    const double w = sourceSize.width() / scale;
    const double h = sourceSize.height() / scale;
    // Inside the pane less 56 points on each side and 12 above and below.
    const double fit = std::min(std::max(pane.width() - 112, 1.0) / std::max(w, 1.0),
                                std::max(pane.height() - 24, 1.0) / std::max(h, 1.0));
    // A picture smaller than the pane is never enlarged to fit.
    const double base = actualPixels ? 1.0 : std::min(fit, 1.0);
    const double s = base * zoom;
    return {std::max(w * s, 1.0), std::max(h * s, 1.0)};
}

QSizeF MacMediaGalleryImagePane::displayedSize() const
{
    // Once the viewer is gone the picture is shown fitted at zoom 1.
    const double zoom = m_viewer ? m_viewer->zoom() : 1.0;
    const bool actual = m_viewer && m_viewer->actualPixels();
    return displaySize(m_sourceSize, QSizeF(size()), devicePixelRatioF(), zoom, actual);
}

void MacMediaGalleryImagePane::resetPan()
{
    m_pan = {};
    // The drag's base is cleared too, or the next drag would jump back to the old offset.
    m_dragStart = {};
    update();
}

void MacMediaGalleryImagePane::zoomFromScroll(double delta)
{
    // The two steps are inverses, so one in and one out restore the zoom. Zero would count as out,
    // which is why wheelEvent filters it.
    if (m_viewer)
        m_viewer->zoomBy(delta > 0 ? scrollStep : 1 / scrollStep);
}

void MacMediaGalleryImagePane::paintEvent(QPaintEvent*)
{
    if (m_picture.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setClipRect(rect());
    const QSizeF shown = displayedSize();
    const QPointF centre = QRectF(rect()).center() + m_pan;
    painter.drawImage(QRectF(centre - QPointF(shown.width() / 2, shown.height() / 2), shown), m_picture);
}

void MacMediaGalleryImagePane::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_pressedAt = event->position();
    m_dragging = false;
}

void MacMediaGalleryImagePane::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressedAt)
        return;
    const QPointF translation = event->position() - *m_pressedAt;
    // The threshold holds only until the drag begins; after that a return towards the starting
    // point is followed as well.
    if (!m_dragging && std::hypot(translation.x(), translation.y()) < dragThreshold)
        return;
    m_dragging = true;
    // Measured from the press and not from the last event: with a base of (10, 0) and a movement
    // of (5, 3) the pan is (15, 3).
    m_pan = m_dragStart + translation;
    update();
}

void MacMediaGalleryImagePane::mouseReleaseEvent(QMouseEvent*)
{
    // The reached offset becomes the base of the next drag; a plain click leaves it unchanged.
    if (m_dragging)
        m_dragStart = m_pan;
    m_pressedAt.reset();
    m_dragging = false;
}

void MacMediaGalleryImagePane::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_viewer)
        return;
    if (m_viewer->actualPixels())
        m_viewer->fitToWindow();
    else
        m_viewer->showActualPixels();
}

void MacMediaGalleryImagePane::wheelEvent(QWheelEvent* event)
{
    // Only a vertical movement zooms; anything else is left to what lies behind.
    const QPoint pixels = event->pixelDelta();
    // Pixel deltas are preferred where the device reports them, else the wheel's angle. Only the
    // sign matters for the step.
    const double delta = pixels.isNull() ? event->angleDelta().y() : pixels.y();
    if (delta == 0) {
        event->ignore();
        return;
    }
    zoomFromScroll(delta);
    event->accept();
}

bool MacMediaGalleryImagePane::event(QEvent* event)
{
    if (event->type() == QEvent::NativeGesture && m_viewer) {
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        switch (gesture->gestureType()) {
        case Qt::ZoomNativeGesture: {
            // The platform reports each change; the steps multiply like the pinch's ratios.
            m_magnification += gesture->value();
            // Passing the ratio of successive totals makes the steps multiply to the whole pinch:
            // two changes of 0.1 give 1.1 and then 1.2 / 1.1, together 1.2. The check keeps a
            // total of zero or less out of the division.
            if (m_magnification > 0 && m_lastMagnification > 0)
                m_viewer->zoomBy(m_magnification / m_lastMagnification);
            m_lastMagnification = m_magnification;
            return true;
        }
        case Qt::BeginNativeGesture:
        case Qt::EndNativeGesture:
            // Reset at both ends, so each pinch starts from a ratio of 1.
            m_magnification = 1.0;
            m_lastMagnification = 1.0;
            return true;
        default:
            break;
        }
    }
    return QWidget::event(event);
}

} // namespace tessarin

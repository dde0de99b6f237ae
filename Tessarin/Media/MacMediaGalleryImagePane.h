#pragma once

#include <QImage>
#include <QPointF>
#include <QPointer>
#include <QSizeF>
#include <QWidget>

#include <optional>

namespace tessarin {

class MediaViewerState;

// The gallery's picture: drawn at the size the fit rule, actual pixels and the viewer's zoom
// give, moved by dragging and clipped to the pane. A pinch and the scroll wheel zoom in steps,
// a double click switches between actual pixels and fit. Main thread.
class MacMediaGalleryImagePane : public QWidget {
    Q_OBJECT
public:
    explicit MacMediaGalleryImagePane(MediaViewerState* viewer, QWidget* parent = nullptr);

    // `sourceSize` is the whole picture's pixel size, which the display size follows even when
    // `picture` is a smaller preview.
    void setPicture(const QImage& picture, QSizeF sourceSize);
    const QImage& picture() const { return m_picture; }

    // The picture's size in points inside a pane of `pane` points.
    static QSizeF displaySize(QSizeF sourceSize, QSizeF pane, double displayScale, double zoom, bool actualPixels);
    QSizeF displayedSize() const;
    QPointF pan() const { return m_pan; }
    void resetPan();
    // One zoom step per wheel event: in for a positive delta, out otherwise.
    void zoomFromScroll(double delta);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool event(QEvent* event) override;

private:
    QPointer<MediaViewerState> m_viewer;
    QImage m_picture;
    QSizeF m_sourceSize;
    QPointF m_pan;
    QPointF m_dragStart;
    std::optional<QPointF> m_pressedAt;
    bool m_dragging = false;
    double m_lastMagnification = 1.0;
    double m_magnification = 1.0;
};

} // namespace tessarin

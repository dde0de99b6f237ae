#pragma once

#include "Tessarin/Design/HoverThumbGeometry.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractScrollArea;

namespace tessarin {

// The scroll indicator of every vertical scroll area: a thin rounded thumb drawn over the
// content, shown only while the pointer is over the area or the thumb is dragged, and telling
// its owner whether the user's own scrolling ended near the bottom. It lies over the viewport as
// the area's child, or as the viewport's own when it is moved there.
class HoverScrollThumb : public QWidget {
    Q_OBJECT
public:
    static constexpr double nearBottom = 48.0;

    // Replaces the area's own scroll bar, which stays in place but draws nothing.
    explicit HoverScrollThumb(QAbstractScrollArea* area, QString accessibilityLabel = tr("滚动条"));
    ~HoverScrollThumb() override;

    void setTopInset(double inset);
    void setOnUserScroll(std::function<void(bool nearBottom)> handler) { m_onUserScroll = std::move(handler); }
    const HoverThumbGeometry& geometryState() const { return m_geometry; }
    bool thumbVisible() const { return m_geometry.canScroll && (m_hovering || m_dragging); }
    void refresh();
    void scrollToFraction(double fraction);
    // A drag step or a wheel turn of the user moved the content.
    bool userInput() const { return m_userInput; }
    // Rows of the list that the area does not hold, before and after its `loaded` rows: the
    // thumb then stands for the whole list, each row taken as high as a loaded one on average.
    // A drag that ends beyond the held rows hands the fraction of the whole where it ended to
    // the jump handler, which brings those rows.
    void setUnloadedRows(qint64 before, qint64 after, qint64 loaded);
    void setOnJump(std::function<void(double fraction)> handler) { m_onJump = std::move(handler); }
    // Where a drag beyond the held rows would end now, while one goes on.
    std::optional<double> pendingJump() const { return m_pendingJump; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void reportUserScroll();
    // The heights of the rows not held, before and after, in the area's units.
    std::pair<double, double> unloadedHeights() const;

    QPointer<QAbstractScrollArea> m_area;
    HoverThumbGeometry m_geometry;
    double m_topInset = 0;
    bool m_hovering = false;
    bool m_dragging = false;
    double m_dragStartY = 0;
    double m_dragStartFraction = 0;
    std::optional<int> m_lastValue;
    quint64 m_movementSerial = 0;
    quint64 m_reportedSerial = 0;
    bool m_lastMovementStartedNearBottom = true;
    std::optional<bool> m_lastReportedNearBottom;
    bool m_userInput = false;
    std::function<void(bool)> m_onUserScroll;
    qint64 m_unloadedBefore = 0;
    qint64 m_unloadedAfter = 0;
    qint64 m_loadedRows = 0;
    std::optional<double> m_pendingJump;
    std::function<void(double)> m_onJump;
};

} // namespace tessarin

#pragma once

#include <QRect>
#include <QWidget>

namespace tessarin {

// The green frame around the region of a scrolling capture: a window of its own that takes no
// input, drawn just outside the region and shaped to its ring, so that nothing of it lies over
// the captured pixels even on desktops whose captures cannot leave windows out.
class ScrollingCaptureOutline : public QWidget {
    Q_OBJECT
public:
    static constexpr int lineWidth = 2;
    static constexpr int outset = lineWidth + 1;

    // `region` in the toolkit's screen space.
    explicit ScrollingCaptureOutline(const QRect& region);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace tessarin

#pragma once

#include <QImage>
#include <QMenu>
#include <QWidget>

#include <optional>

namespace tessarin {

// The content of a pinned screenshot: the picture scaled to fit and centred, a resize grip in
// the lower-right corner. Dragging elsewhere moves the window, dragging the grip resizes it with
// its proportions kept and its top-left corner in place, a double-click closes it.
class PinnedImageView : public QWidget {
    Q_OBJECT
public:
    static constexpr int gripSize = 16;
    static constexpr int minimumSide = 32;

    PinnedImageView(QImage image, QMenu* menu, QWidget* parent = nullptr);

    // The window's frame while the grip is dragged from `pressedAt` (the pointer on the screen
    // when the drag began, over the frame `start`) to `now`: moving right or down enlarges it,
    // whichever moves it more, and it never gets narrower or lower than 32 points.
    static QRect resizedFrame(const QRect& start, const QPoint& pressedAt, const QPoint& now);
    bool isResizing() const { return m_resizeStart.has_value(); }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    struct Press {
        QRect frame;  // the window's, on the screen
        QPoint mouse; // the pointer's, on the screen
    };

    QImage m_image;
    QMenu* m_menu;
    std::optional<Press> m_resizeStart;
    std::optional<Press> m_moveStart;
};

} // namespace tessarin

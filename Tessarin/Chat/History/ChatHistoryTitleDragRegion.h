#pragma once

#include <QWidget>

namespace tessarin {

// The history window's title band: pressing in it and moving drags the window, as the system
// title bar would.
class ChatHistoryTitleDragRegion : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

} // namespace tessarin

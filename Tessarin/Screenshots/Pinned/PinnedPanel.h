#pragma once

#include <QWidget>

namespace tessarin {

// The borderless window of a pinned screenshot: above other windows, on every desktop, kept out
// of the task bar, shown without taking the focus. Closing it only hides it and says so; its
// controller decides when it goes.
class PinnedPanel : public QWidget {
    Q_OBJECT
public:
    PinnedPanel();

signals:
    void aboutToClose();

protected:
    void closeEvent(QCloseEvent* event) override;
};

} // namespace tessarin

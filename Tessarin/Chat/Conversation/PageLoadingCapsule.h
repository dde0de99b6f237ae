#pragma once

#include <QWidget>

namespace tessarin {

// Over the list while a page of messages is read: a small spinner with 8 points around it on a
// capsule of the regular material. It takes no clicks.
class PageLoadingCapsule : public QWidget {
public:
    explicit PageLoadingCapsule(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace tessarin

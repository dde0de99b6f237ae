#pragma once

#include <QWidget>

namespace tessarin {

// A piece of a message bubble's column that sizes itself to a width limit: as wide as its
// content needs, at most the limit, and as high as that width asks.
class BubblePart : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    virtual QSize sizeForWidth(int limit) const = 0;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return sizeForWidth(width).height(); }
    QSize sizeHint() const override { return sizeForWidth(420); }
};

} // namespace tessarin

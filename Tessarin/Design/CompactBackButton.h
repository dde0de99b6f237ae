#pragma once

#include <QAbstractButton>

namespace tessarin {

// The back button of a compact detail page: an 18-point chevron in a 32-point square, the
// title as tooltip and accessible name.
class CompactBackButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit CompactBackButton(const QString& title, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {32, 32}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace tessarin

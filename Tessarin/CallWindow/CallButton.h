#pragma once

#include "Tessarin/Design/AppIcon.h"

#include <QAbstractButton>
#include <QColor>

namespace tessarin {

// A round call control: the icon in a 64-point circle of its fill colour, the caption below.
// Only the circle takes presses.
class CallButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int diameter = 64;
    static constexpr int captionGap = 10;

    explicit CallButton(QWidget* parent = nullptr);

    // Caption, icon and colours; the caption is also the accessible name.
    void setLook(const QString& caption, AppIcon icon, const QColor& iconColor, const QColor& fill);
    AppIcon icon() const { return m_icon; }
    QColor iconColor() const { return m_iconColor; }
    QColor fill() const { return m_fill; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    QRectF circle() const;

    AppIcon m_icon = AppIcon::phone;
    QColor m_iconColor;
    QColor m_fill;
};

} // namespace tessarin

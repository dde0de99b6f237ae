/*
 * Paints a switch from the button's checked and enabled states, while QAbstractButton handles the
 * clicks.
 */
#include "Tessarin/Design/SidebarSwitch.h"

#include "Tessarin/Design/DesignTokens.h"

#include <QPainter>
#include <QPainterPath>

namespace tessarin {

SidebarSwitch::SidebarSwitch(const QString& accessibleName, QWidget* parent) : QAbstractButton(parent)
{
    // Without this a click would not change the checked state.
    setCheckable(true);
    setAccessibleName(accessibleName);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
}

void SidebarSwitch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(isEnabled() ? 1.0 : 0.45);
    const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(track, track.height() / 2, track.height() / 2);
    painter.fillPath(path, isChecked() ? DesignTokens::brandGreen().in(this) : DesignTokens::softFill().in(this));
    const double knob = track.height() - 4;
    // The knob sits 2 from the track's end. At 32 by 18 the track runs from 0.5 to 31.5 and the
    // knob is 13 wide, so x is 16.5 when on and 2.5 when off.
    const double x = isChecked() ? track.right() - 2 - knob : track.left() + 2;
    painter.setBrush(Qt::white);
    painter.setPen(QColor(0, 0, 0, 40));
    painter.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
}

} // namespace tessarin

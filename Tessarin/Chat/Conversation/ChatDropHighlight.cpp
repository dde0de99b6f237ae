/*
 * Paints a faint green fill and a dashed rounded border, and lets the mouse through to what lies
 * beneath.
 */
#include "Tessarin/Chat/Conversation/ChatDropHighlight.h"

#include "Tessarin/Design/DesignTokens.h"

#include <QPainter>

namespace tessarin {

ChatDropHighlight::ChatDropHighlight(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ChatDropHighlight::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor green = DesignTokens::brandGreen().in(this);
    QColor fill = green;
    fill.setAlphaF(0.06f);
    p.fillRect(rect(), fill);
    QPen pen(green, 2, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setDashPattern({3, 3}); // 6 points on, 6 off at width 2
    p.setPen(pen);
    // Half of the 2 wide pen falls outside the path, so the inset of 1 keeps the border unclipped.
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
}

} // namespace tessarin

/*
 * Paints the flat dialog buttons from a small style value that holds nothing but whether the
 * button is primary. The button hands its text, enabled state and pressed state to the style on
 * every paint, so no look is cached and the style can paint on another painter too.
 */
#include "Tessarin/Moments/Composer/MomentDialogButton.h"

#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/Typography.h"

#include <QPainter>
#include <QPainterPath>

namespace tessarin {

QColor MomentDialogButtonStyle::fill() const
{
    return primary ? DesignTokens::brandGreen().light : QColor::fromRgbF(0.93f, 0.93f, 0.93f);
}

QColor MomentDialogButtonStyle::labelColor() const
{
    // The dialogs are always drawn light.
    return primary ? QColor(Qt::white) : DesignTokens::primaryLabel().light;
}

double MomentDialogButtonStyle::opacity(bool isEnabled, bool pressed)
{
    if (!isEnabled)
        return 0.45;
    return pressed ? 0.75 : 1.0;
}

void MomentDialogButtonStyle::paint(QPainter& painter, const QRectF& rect, const QString& label, bool isEnabled,
                                    bool pressed) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Set on the painter rather than in the colours, so the fill and the label fade together;
    // save() and restore() keep this from leaking to the caller.
    painter.setOpacity(opacity(isEnabled, pressed));
    QPainterPath shape;
    shape.addRoundedRect(rect, cornerRadius, cornerRadius);
    painter.fillPath(shape, fill());
    painter.setPen(labelColor());
    painter.setFont(Typography::font(Typography::Style::body, QFont::Medium));
    painter.drawText(rect, Qt::AlignCenter, label);
    painter.restore();
}

MomentDialogButton::MomentDialogButton(const QString& text, bool primary, QWidget* parent)
    : QPushButton(text, parent)
{
    m_style.primary = primary;
    setFlat(true);
    // Return belongs to the dialog's confirming button only, not to whichever has the focus.
    setAutoDefault(false);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The same font as in the style's paint(), so that sizeHint() measures the text as it is
    // drawn.
    setFont(Typography::font(Typography::Style::body, QFont::Medium));
}

QSize MomentDialogButton::sizeHint() const
{
    // Leaves 16 on each side of the text: a label 40 wide gives 72 × 32.
    return {fontMetrics().horizontalAdvance(text()) + 32, MomentDialogButtonStyle::height};
}

QSize MomentDialogButton::minimumSizeHint() const
{
    // Equal to the size hint, so a layout does not squeeze the label.
    return sizeHint();
}

void MomentDialogButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    m_style.paint(painter, QRectF(rect()), text(), isEnabled(), isDown());
}

} // namespace tessarin

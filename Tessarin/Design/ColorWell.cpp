/*
 * Shows a colour as a framed swatch and lets the user replace it through a colour dialog. A click
 * opens the dialog, whose accepted colour goes through `choose`, which stores it with `setColor`
 * and then emits the signal. `setColor` alone only stores and repaints, so callers can set the
 * colour without hearing it back.
 */
#include "Tessarin/Design/ColorWell.h"

#include "Tessarin/Design/DesignTokens.h"

#include <QColorDialog>
#include <QPainter>
#include <QPainterPath>

namespace tessarin {

ColorWell::ColorWell(QWidget* parent) : QAbstractButton(parent)
{
    setFixedSize(sizeHint());
    setFocusPolicy(Qt::TabFocus);
    connect(this, &QAbstractButton::clicked, this, &ColorWell::openPanel);
}

void ColorWell::setColor(const QColor& color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
}

void ColorWell::choose(const QColor& color)
{
    if (!color.isValid())
        return;
    setColor(color);
    // Emitted even when the chosen colour equals the current one, since only `setColor` checks for
    // that.
    emit colorChosen(color);
}

void ColorWell::openPanel()
{
    // The dialog deletes itself on closing, which clears the QPointer, so the next click builds a
    // new one with the current colour.
    if (m_panel) {
        m_panel->raise();
        return;
    }
    auto* panel = new QColorDialog(m_color, this);
    panel->setOption(QColorDialog::ShowAlphaChannel);
    panel->setWindowTitle(accessibleName());
    panel->setAttribute(Qt::WA_DeleteOnClose);
    connect(panel, &QColorDialog::colorSelected, this, &ColorWell::choose);
    m_panel = panel;
    // open() returns at once; the result arrives later through colorSelected, when the dialog is
    // accepted.
    panel->open();
}

void ColorWell::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in on each side, so the one-pixel outline fills whole pixels instead of
    // blurring over two.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath outer;
    outer.addRoundedRect(frame, 5, 5);
    painter.fillPath(outer, DesignTokens::panelBackground().in(this));
    painter.setPen(QPen(DesignTokens::separator().in(this), 1));
    painter.drawPath(outer);

    const QRectF swatch = frame.adjusted(4, 4, -4, -4);
    QPainterPath inner;
    inner.addRoundedRect(swatch, 3, 3);
    painter.save();
    painter.setClipPath(inner);
    if (m_color.alpha() < 255) {
        // A see-through colour shows over a chequer, as colour panels draw it.
        painter.fillRect(swatch, Qt::white);
        const double cell = 4;
        for (double y = swatch.top(); y < swatch.bottom(); y += cell) {
            for (double x = swatch.left(); x < swatch.right(); x += cell) {
                // Column plus row, when even, gives a grey cell: offset (4, 0) sums to 1 and stays
                // white, (4, 4) sums to 2 and turns grey.
                if (int((x - swatch.left()) / cell + (y - swatch.top()) / cell) % 2 == 0)
                    painter.fillRect(QRectF(x, y, cell, cell), QColor(204, 204, 204));
            }
        }
    }
    painter.fillRect(swatch, m_color);
    painter.restore();
    if (!isEnabled()) {
        QColor veil = DesignTokens::panelBackground().in(this);
        veil.setAlphaF(0.5f);
        painter.fillPath(outer, veil);
    }
}

} // namespace tessarin

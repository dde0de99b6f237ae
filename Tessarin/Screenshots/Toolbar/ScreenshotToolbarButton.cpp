/*
 * Draws a flat button in one of two forms, chosen by whether it holds a glyph: a tinted glyph at a
 * fixed size, or a text whose width sets the button's. Clicks leave the check state to the owner.
 */
#include "Tessarin/Screenshots/Toolbar/ScreenshotToolbarButton.h"

#include "Tessarin/Design/AppIconView.h"
#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/Typography.h"

#include <QPainter>
#include <QPainterPath>

namespace tessarin {

namespace {
constexpr double emojiFontSize = 16;
constexpr double disabledOpacity = 0.35;
} // namespace

// A null glyph is accepted; the button then takes the text path when it paints.
ScreenshotToolbarButton::ScreenshotToolbarButton(const IconGlyph* glyph, double glyphSize, const ColorToken* tint,
                                                 QWidget* parent)
    : QAbstractButton(parent), m_glyph(glyph), m_glyphSize(glyphSize), m_tint(tint)
{
    setCheckable(true);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(buttonWidth, buttonHeight);
}

ScreenshotToolbarButton::ScreenshotToolbarButton(const QString& text, QWidget* parent) : QAbstractButton(parent)
{
    setFocusPolicy(Qt::NoFocus);
    // Must come before setLabelText, which measures the text in this font.
    setFont(Typography::systemFont(emojiFontSize));
    setLabelText(text);
}

void ScreenshotToolbarButton::setLabelText(const QString& text)
{
    setText(text);
    // The size is fixed, so a layout would not pick up a new hint by itself; it is fixed again for
    // every text.
    setFixedSize(sizeHint());
    update();
}

QSize ScreenshotToolbarButton::sizeHint() const
{
    if (m_glyph)
        return {buttonWidth, buttonHeight};
    const int textWidth = fontMetrics().horizontalAdvance(text());
    // Adds 4 points on each side but keeps the common minimum: a text 20 wide stays at 29, one 30
    // wide gives 38.
    return {std::max(buttonWidth, textWidth + 8), buttonHeight};
}

void ScreenshotToolbarButton::paintSelectionPlate(QPainter& painter, const QRectF& rect, double radius, const QWidget* widget)
{
    QColor plate = DesignTokens::accent().in(widget);
    plate.setAlphaF(0.16f);
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    painter.fillPath(path, plate);
}

void ScreenshotToolbarButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (isChecked())
        paintSelectionPlate(painter, QRectF(rect()), 5, this);
    // Set after the plate is drawn, so disabling fades the glyph or text but not the plate.
    if (!isEnabled())
        painter.setOpacity(disabledOpacity);
    const QColor colour = m_tint ? m_tint->in(this) : palette().color(QPalette::WindowText);
    if (m_glyph) {
        const QRectF square((width() - m_glyphSize) / 2, (height() - m_glyphSize) / 2, m_glyphSize, m_glyphSize);
        AppIconView::paint(painter, square, *m_glyph, colour);
        return;
    }
    painter.setPen(colour);
    painter.drawText(rect(), Qt::AlignCenter, text());
}

} // namespace tessarin

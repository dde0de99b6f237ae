/*
 * Draws an icon glyph scaled and centred in a rectangle, either as a widget or through the static
 * paint onto another painter. The overload taking an icon looks up its glyph and forwards to the
 * one that draws. The widget's colour comes from the token, else the set colour, else the palette,
 * and each colour setter clears the other's source.
 */
#include "Tessarin/Design/AppIconView.h"

#include "Tessarin/Design/IconMetrics.h"

#include <QPainter>

#include <cmath>

namespace tessarin {

AppIconView::AppIconView(AppIcon icon, AppIconVariant variant, double size, QWidget* parent)
    : QWidget(parent), m_icon(icon), m_variant(variant), m_size(size)
{
    setFixedSize(sizeHint());
    setAttribute(Qt::WA_TranslucentBackground);
}

void AppIconView::setIcon(AppIcon icon, AppIconVariant variant)
{
    if (icon == m_icon && variant == m_variant)
        return;
    m_icon = icon;
    m_variant = variant;
    update();
}

void AppIconView::setColor(std::optional<QColor> color)
{
    m_color = color;
    m_token = nullptr;
    update();
}

void AppIconView::setColor(const ColorToken& token)
{
    m_color.reset();
    // Keeps only the address, so the token must live as long as this view uses it.
    m_token = &token;
    update();
}

QSize AppIconView::sizeHint() const
{
    const int side = int(std::ceil(m_size));
    return {side, side};
}

void AppIconView::paint(QPainter& painter, const QRectF& rect, AppIcon icon, AppIconVariant variant, const QColor& color)
{
    paint(painter, rect, AppIcons::glyph(icon, variant), color);
}

void AppIconView::paint(QPainter& painter, const QRectF& rect, const IconGlyph& glyph, const QColor& color)
{
    const IconMetrics::Metrics m = IconMetrics::metrics(glyph);
    const double side = std::min(rect.width(), rect.height());
    // Pixels per grid unit: a 48-pixel side with metric scale 1 gives 2, so a stroke of 1.4 is 2.8
    // pixels wide. The painter itself isn't scaled, hence paths and pen width both take this
    // factor.
    const double s = m.scale * side / 24.0;
    QTransform transform;
    transform.translate(rect.center().x() - m.center.x() * s, rect.center().y() - m.center.y() * s);
    transform.scale(s, s);

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, glyph.strokeWidth * s, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    pen.setMiterLimit(10);
    for (const IconElement& element : glyph.elements) {
        QPainterPath path = transform.map(element.resolvedPath());
        if (element.filled()) {
            // Even-odd filling leaves holes where subpaths overlap; winding would fill subpaths
            // running the same way solid.
            path.setFillRule(element.kind == IconElement::Kind::fillPath && element.evenOdd ? Qt::OddEvenFill
                                                                                            : Qt::WindingFill);
            painter.fillPath(path, color);
        } else {
            painter.strokePath(path, pen);
        }
    }
    painter.restore();
}

void AppIconView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QColor color = m_token ? m_token->in(this) : m_color.value_or(palette().color(foregroundRole()));
    const QRectF square((width() - m_size) / 2, (height() - m_size) / 2, m_size, m_size);
    paint(painter, square, m_icon, m_variant, color);
}

} // namespace tessarin

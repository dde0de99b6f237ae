/*
 * Draws the icon twice from the same glyph and proportions: as pixels with QPainter in `image`,
 * and as text in `svg`. Both take the background, corner and mark shares from the constants below,
 * so a change there reaches both. `image` leaves centring to AppIconView::paint and may widen the
 * stroke for small sizes; `svg` works out the transform itself and keeps the glyph's own stroke.
 */
#include "Tessarin/Design/ApplicationIcon.h"

#include "Tessarin/Design/AppIconView.h"
#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/IconMetrics.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace tessarin::ApplicationIcon {

namespace {

constexpr AppIcon mark = AppIcon::lockShield;
constexpr double cornerShare = 0.225; // of the side
constexpr double markShare = 0.62;    // the mark's square, of the side
constexpr double minimumStrokePixels = 1.3;

QColor background() { return DesignTokens::accent().light; }

// Fixed notation with three decimals and a point in any locale, as SVG needs: 115.2 becomes
// 115.200.
QString number(double value) { return QString::number(value, 'f', 3); }

// Path data of a painter path, every curve kept.
QString pathData(const QPainterPath& path)
{
    QString d;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        switch (e.type) {
        case QPainterPath::MoveToElement: d += QStringLiteral("M%1 %2").arg(number(e.x), number(e.y)); break;
        case QPainterPath::LineToElement: d += QStringLiteral("L%1 %2").arg(number(e.x), number(e.y)); break;
        // A cubic curve is stored as one CurveToElement followed by two CurveToDataElements, so
        // the C opened here gets its remaining two points from the next two rounds.
        case QPainterPath::CurveToElement: d += QStringLiteral("C%1 %2").arg(number(e.x), number(e.y)); break;
        case QPainterPath::CurveToDataElement: d += QStringLiteral(" %1 %2").arg(number(e.x), number(e.y)); break;
        }
    }
    return d;
}

} // namespace

QImage image(int size)
{
    QImage result(size, size, QImage::Format_ARGB32_Premultiplied);
    result.fill(Qt::transparent);
    QPainter painter(&result);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(background());
    painter.drawRoundedRect(QRectF(0, 0, size, size), size * cornerShare, size * cornerShare);
    const double side = size * markShare;
    // At menu sizes the set's stroke would be thinner than a pixel and fade into the green.
    IconGlyph glyph = AppIcons::glyph(mark, AppIconVariant::outline);
    // Pixels covered by one unit of the 24-unit glyph grid. For a size of 16 and a scale of 1 the
    // mark is 9.92 pixels wide, a unit is about 0.413 pixels, and the stroke must be at least
    // about 3.15 units to reach 1.3 pixels.
    const double pixelsPerUnit = IconMetrics::metrics(glyph).scale * side / 24.0;
    // `glyph` is a copy, so the wider stroke stays within this picture.
    glyph.strokeWidth = std::max(glyph.strokeWidth, minimumStrokePixels / pixelsPerUnit);
    AppIconView::paint(painter, QRectF((size - side) / 2, (size - side) / 2, side, side), glyph, Qt::white);
    return result;
}

QString svg()
{
    // Drawn on a 512 grid with the transform AppIconView::paint uses.
    constexpr double size = 512;
    const IconGlyph& glyph = AppIcons::glyph(mark, AppIconVariant::outline);
    const IconMetrics::Metrics m = IconMetrics::metrics(glyph);
    const double s = m.scale * size * markShare / 24.0;
    QTransform transform;
    // The scaling added next is applied to points first, then this shift, which is why the centre
    // is multiplied by s. With a scale of 1, s is about 13.227; a centre at 12 scales to 158.72,
    // and the shift of 97.28 brings it to 256.
    transform.translate(size / 2 - m.center.x() * s, size / 2 - m.center.y() * s);
    transform.scale(s, s);

    QString out = QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"512\" height=\"512\" viewBox=\"0 0 512 512\">\n");
    out += QStringLiteral("  <rect width=\"512\" height=\"512\" rx=\"%1\" fill=\"%2\"/>\n")
               .arg(number(size * cornerShare), background().name());
    for (const IconElement& element : glyph.elements) {
        // The points are already in the 512 grid after mapping, so the stroke width has to be
        // multiplied by s separately below.
        const QString d = pathData(transform.map(element.resolvedPath()));
        if (element.filled())
            out += QStringLiteral("  <path d=\"%1\" fill=\"#ffffff\"%2/>\n")
                       .arg(d, element.evenOdd ? QStringLiteral(" fill-rule=\"evenodd\"") : QString());
        else
            out += QStringLiteral("  <path d=\"%1\" fill=\"none\" stroke=\"#ffffff\" stroke-width=\"%2\" "
                                  "stroke-linecap=\"round\" stroke-linejoin=\"round\"/>\n")
                       .arg(d, number(glyph.strokeWidth * s));
    }
    out += QStringLiteral("</svg>\n");
    return out;
}

} // namespace tessarin::ApplicationIcon

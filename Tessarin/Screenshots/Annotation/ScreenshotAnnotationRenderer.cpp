/*
 * Turns a source picture, a crop rectangle and annotations into a finished bitmap. The crop is
 * first reduced to whole pixels inside the picture, the bitmap is filled from that part, and
 * draw() then lays annotations over it one at a time. Their geometry stays in source pixels and is
 * mapped while drawing, so an annotation covers the same part of the picture at any bitmap size.
 * Order matters, because a mosaic and a highlight both work on the pixels already there. Most
 * shapes go through a painter, whereas the mosaic reads and writes scan lines directly.
 */
#include "Tessarin/Screenshots/Annotation/ScreenshotAnnotationRenderer.h"

#include "Tessarin/Design/Typography.h"

#include <QColorSpace>
#include <QLineF>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace tessarin::ScreenshotAnnotationRenderer {

namespace {

bool finite(const QRectF& rect)
{
    return std::isfinite(rect.x()) && std::isfinite(rect.y()) && std::isfinite(rect.width())
        && std::isfinite(rect.height());
}

// Origin down, far edges up, within the limits.
QRect wholePixels(const QRectF& rect, const QRect& limits)
{
    // Non-finite values are turned away here because neither the rounding nor the conversion to
    // int below could give them a meaningful pixel.
    if (!finite(rect) || rect.width() <= 0 || rect.height() <= 0)
        return {};
    // Clamped while still double, so a far-off edge cannot overflow the conversion to int. The far
    // limits use left + width because QRect::right() is one less than that. An x of 10.4 with
    // width 5.2 ends at 15.6 and becomes 10 to 16, six pixels.
    const double left = std::max(std::floor(rect.left()), double(limits.left()));
    const double top = std::max(std::floor(rect.top()), double(limits.top()));
    const double right = std::min(std::ceil(rect.left() + rect.width()), double(limits.left() + limits.width()));
    const double bottom = std::min(std::ceil(rect.top() + rect.height()), double(limits.top() + limits.height()));
    if (right - left < 1 || bottom - top < 1)
        return {};
    return QRect(int(left), int(top), int(right - left), int(bottom - top));
}

void drawMosaic(QImage& bitmap, const ScreenshotAnnotation& annotation, const QRect& crop)
{
    // An empty crop also ends here, so the divisions by its size below never meet a zero.
    const QRect source = wholePixels(annotation.bounds(), crop);
    if (source.isEmpty())
        return;
    // A bitmap of another size than the crop gets as many tiles over the same part of the picture.
    const double sx = double(bitmap.width()) / crop.width(), sy = double(bitmap.height()) / crop.height();
    const QRect area = wholePixels(QRectF((source.x() - crop.x()) * sx, (source.y() - crop.y()) * sy,
                                          source.width() * sx, source.height() * sy),
                                   bitmap.rect());
    if (area.isEmpty())
        return;
    // Counted from source pixels rather than bitmap pixels, which keeps the tile pattern the same
    // on a scaled copy.
    const QSize tiles = mosaicTiles(source.size(), annotation.width);
    // Each output pixel takes the tile a nearest-neighbour stretch of the small picture would
    // give it; every tile becomes the average of the pixels it covers.
    std::vector<int> column(area.width()), row(area.height());
    // The pixel's centre decides its tile. With 20 pixels and 2 tiles, x = 9 gives 9.5 * 2 / 20 =
    // 0.95, tile 0, and x = 10 gives 1.05, tile 1.
    for (int x = 0; x < area.width(); ++x)
        column[x] = std::min(int((x + 0.5) * tiles.width() / area.width()), tiles.width() - 1);
    for (int y = 0; y < area.height(); ++y)
        row[y] = std::min(int((y + 0.5) * tiles.height() / area.height()), tiles.height() - 1);

    // At 255 per pixel, a 32-bit total would overflow beyond roughly 16.8 million pixels in one
    // tile.
    struct Sum {
        quint64 a = 0, r = 0, g = 0, b = 0, count = 0;
    };
    std::vector<Sum> sums(size_t(tiles.width()) * tiles.height());
    for (int y = 0; y < area.height(); ++y) {
        // The cast relies on four bytes per pixel in QRgb order, as in the bitmaps render() and
        // scaledCrop() create. Their channels are premultiplied, so plain averages already weigh
        // each colour by its alpha.
        const auto* line = reinterpret_cast<const QRgb*>(bitmap.constScanLine(area.top() + y)) + area.left();
        for (int x = 0; x < area.width(); ++x) {
            Sum& sum = sums[size_t(row[y]) * tiles.width() + column[x]];
            sum.a += qAlpha(line[x]);
            sum.r += qRed(line[x]);
            sum.g += qGreen(line[x]);
            sum.b += qBlue(line[x]);
            ++sum.count;
        }
    }
    std::vector<QRgb> colours(sums.size());
    for (size_t index = 0; index < sums.size(); ++index) {
        const Sum& sum = sums[index];
        // A bitmap smaller than the crop can have more tiles than pixels, leaving some tiles with
        // a count of 0; the 1 prevents a division by zero. Adding n / 2 rounds to nearest: a sum
        // of 32 over 3 pixels gives 33 / 3 = 11.
        const quint64 n = std::max<quint64>(sum.count, 1);
        colours[index] = qRgba(int((sum.r + n / 2) / n), int((sum.g + n / 2) / n), int((sum.b + n / 2) / n),
                               int((sum.a + n / 2) / n));
    }
    // Written in a second pass, since the averages must come from pixels no tile has overwritten
    // yet.
    for (int y = 0; y < area.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(bitmap.scanLine(area.top() + y)) + area.left();
        for (int x = 0; x < area.width(); ++x)
            line[x] = colours[size_t(row[y]) * tiles.width() + column[x]];
    }
}

void drawNumber(QPainter& painter, const ScreenshotAnnotation& annotation, const QRectF& box)
{
    // draw() has set a stroke pen; left in place, it would widen the disc by half the stroke width
    // all round.
    painter.setPen(Qt::NoPen);
    painter.setBrush(annotation.color);
    painter.drawEllipse(box);
    QPainterPath glyphs;
    glyphs.addText(0, 0, Typography::systemFont(annotation.fontSize, QFont::Bold), annotation.text);
    // Centred by the ink of the digits, not by the font's line box.
    glyphs.translate(box.center() - glyphs.boundingRect().center());
    painter.fillPath(glyphs, Qt::white);
}

void drawText(QPainter& painter, const ScreenshotAnnotation& annotation, const QRectF& box)
{
    if (box.width() <= 0 || box.height() <= 0 || annotation.text.isEmpty())
        return;
    QString text = annotation.text;
    // QTextLayout lays out a single paragraph, in which a line separator, not a newline character,
    // forces a break.
    text.replace(u'\n', QChar::LineSeparator);
    QTextLayout layout(text, Typography::systemFont(annotation.fontSize));
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    painter.setPen(annotation.color);
    std::vector<QTextLine> shown;
    double y = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width has to be set before the height is read, as it decides which text the line
        // holds. With a box 50 high and lines of 20, two lines are kept and the third, ending at
        // 60, stops the loop.
        line.setLineWidth(box.width());
        // Lines that do not fit into the box are not drawn.
        if (y + line.height() > box.height() + 0.001)
            break;
        line.setPosition(QPointF(0, y));
        y += line.height();
        shown.push_back(line);
    }
    layout.endLayout();
    for (const QTextLine& line : shown)
        line.draw(&painter, box.topLeft());
}

} // namespace

QRect usableCrop(QRectF cropRect, QSize imageSize)
{
    const QRect bounds(QPoint(0, 0), imageSize);
    if (bounds.isEmpty() || !finite(cropRect))
        return {};
    // Normalising first lets a rectangle dragged up or left, with negative size, count like any
    // other. On a 100 x 50 picture, a crop at (-3.5, 2.2) of 10 x 5 is cut to x 0 to 6.5 and y 2.2
    // to 7.2, then widened to 7 x 6 pixels at (0, 2).
    const QRectF inside = cropRect.normalized().intersected(QRectF(bounds));
    return wholePixels(inside, bounds);
}

QImage scaledCrop(const QImage& source, QRectF cropRect, QSize size)
{
    const QRect crop = usableCrop(cropRect, source.size());
    if (crop.isEmpty() || size.isEmpty())
        return {};
    QImage bitmap(size, QImage::Format_ARGB32_Premultiplied);
    if (bitmap.isNull())
        return {};
    bitmap.setColorSpace(QColorSpace::SRgb);
    bitmap.fill(Qt::transparent);
    QPainter painter(&bitmap);
    // The filtering a smooth stretch of the whole crop onto a canvas of that size gives.
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(QPointF(0, 0), QSizeF(size)), source, QRectF(crop));
    return bitmap;
}

QImage render(const QImage& source, QRectF cropRect, const QList<ScreenshotAnnotation>& annotations)
{
    const QRect crop = usableCrop(cropRect, source.size());
    if (crop.isEmpty())
        return {};
    QImage bitmap(crop.size(), QImage::Format_ARGB32_Premultiplied);
    if (bitmap.isNull())
        return {};
    bitmap.setColorSpace(QColorSpace::SRgb);
    bitmap.fill(Qt::transparent);
    {
        // The inner scope ends this painter before the loop, because draw() opens its own on the
        // same bitmap and a mosaic touches the pixels directly.
        QPainter painter(&bitmap);
        // An explicit target: a screen grab's device pixel ratio must not shrink the copy.
        painter.drawImage(QRectF(QPointF(0, 0), QSizeF(crop.size())), source, QRectF(crop));
    }
    for (const ScreenshotAnnotation& annotation : annotations)
        draw(bitmap, annotation, crop);
    return bitmap;
}

void draw(QImage& bitmap, const ScreenshotAnnotation& annotation, const QRect& crop)
{
    // Handled before any painter is opened, as it accesses the bitmap's memory itself.
    if (annotation.tool == ScreenshotAnnotationTool::mosaic) {
        drawMosaic(bitmap, annotation, crop);
        return;
    }
    // A painter per annotation: no blend mode, opacity or transform reaches the next one.
    QPainter painter(&bitmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // The translation is set last but applies to points first. With the crop's left edge at 100
    // and a bitmap twice the crop's size, source x 110 becomes 10 and then 20. Stroke widths scale
    // as well.
    if (bitmap.size() != crop.size())
        painter.scale(double(bitmap.width()) / crop.width(), double(bitmap.height()) / crop.height());
    painter.translate(-crop.topLeft());
    painter.setPen(QPen(annotation.color, annotation.width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    const QRectF box = annotation.bounds();
    switch (annotation.tool) {
    // There is no default label, so a newly added tool draws nothing until it gets a case here.
    case ScreenshotAnnotationTool::selection:
    case ScreenshotAnnotationTool::move:
    case ScreenshotAnnotationTool::mosaic:
        break;
    case ScreenshotAnnotationTool::rectangle:
        painter.drawRect(box);
        break;
    case ScreenshotAnnotationTool::ellipse:
        painter.drawEllipse(box);
        break;
    case ScreenshotAnnotationTool::line:
        painter.drawLine(annotation.start, annotation.end);
        break;
    case ScreenshotAnnotationTool::arrow:
        painter.drawLine(annotation.start, annotation.end);
        painter.drawPolyline(arrowHead(annotation));
        break;
    case ScreenshotAnnotationTool::pen:
        // A polyline needs two points, so a single click becomes a dot as wide as the stroke.
        if (annotation.points.size() == 1) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(annotation.color);
            painter.drawEllipse(annotation.points.first(), annotation.width / 2, annotation.width / 2);
        } else if (annotation.points.size() > 1) {
            painter.drawPolyline(QPolygonF(annotation.points));
        }
        break;
    case ScreenshotAnnotationTool::highlight:
        // Multiplying keeps dark content dark under the marker. The flat cap stops the band
        // exactly at its end points; a width of 4 gives a band of 24, a width of 1 the minimum of
        // 12.
        painter.setCompositionMode(QPainter::CompositionMode_Multiply);
        painter.setOpacity(0.35);
        painter.setPen(QPen(annotation.color, std::max(6 * annotation.width, 12.0), Qt::SolidLine, Qt::FlatCap,
                            Qt::RoundJoin));
        painter.drawLine(annotation.start, annotation.end);
        break;
    case ScreenshotAnnotationTool::number:
        drawNumber(painter, annotation, box);
        break;
    case ScreenshotAnnotationTool::redact:
        // Whole pixels without smoothing: nothing of the picture below may show at the edges.
        painter.setRenderHint(QPainter::Antialiasing, false);
        if (box.width() > 0 && box.height() > 0) {
            const double left = std::floor(box.left()), top = std::floor(box.top());
            const QRectF whole(left, top, std::ceil(box.right()) - left, std::ceil(box.bottom()) - top);
            // On a bitmap of another scale, the bitmap's own whole pixels.
            const QRectF shown = painter.transform().mapRect(whole);
            painter.resetTransform();
            const double x = std::floor(shown.left()), y = std::floor(shown.top());
            painter.fillRect(QRectF(x, y, std::ceil(shown.right()) - x, std::ceil(shown.bottom()) - y), Qt::black);
        }
        break;
    case ScreenshotAnnotationTool::text:
    case ScreenshotAnnotationTool::emoji:
        drawText(painter, annotation, box);
        break;
    }
}

QPolygonF arrowHead(const ScreenshotAnnotation& arrow)
{
    const QLineF shaft(arrow.start, arrow.end);
    const double angle = std::atan2(arrow.end.y() - arrow.start.y(), arrow.end.x() - arrow.start.x());
    // Half the shaft is the ceiling, so a short arrow is not all head: width 4 gives 16 on a shaft
    // of 100 but 10 on a shaft of 20. With equal start and end the head is 0 and all three points
    // coincide.
    const double head = std::min(std::max(4 * arrow.width, 12.0), shaft.length() / 2);
    constexpr double spread = std::numbers::pi / 6;
    const QPointF wing1 = arrow.end - head * QPointF(std::cos(angle - spread), std::sin(angle - spread));
    const QPointF wing2 = arrow.end - head * QPointF(std::cos(angle + spread), std::sin(angle + spread));
    return QPolygonF({wing1, arrow.end, wing2});
}

QSize mosaicTiles(QSize area, double width)
{
    // Width 4 gives blocks of 12, so an area of 100 x 30 gets 9 x 3 tiles; widths below 8 / 3 stay
    // at blocks of 8. At least one tile per direction remains, however wide the stroke.
    const double block = std::isfinite(width) ? std::max(3 * width, 8.0) : 8.0;
    return QSize(std::max(int(std::ceil(area.width() / block)), 1), std::max(int(std::ceil(area.height() / block)), 1));
}

} // namespace tessarin::ScreenshotAnnotationRenderer

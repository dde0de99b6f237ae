#include "Tessarin/Design/ShapedLineCache.h"

#include "Tessarin/Design/FillingHead.h"
#include "Tessarin/Design/LineBreaks.h"
#include "Tessarin/Design/TextHead.h"

#include <QFontMetrics>
#include <QPainter>
#include <QRect>
#include <QRectF>

namespace tessarin {

ShapedLineCache::ShapedLineCache(int capacity)
    : m_lines(capacity)
{
}

const QTextLayout& ShapedLineCache::line(const QFont& font, const QString& text, int width, bool boxed)
{
    // Only the preview's head shows, and a hostile name may be 100,000 characters long: the key
    // holds the head.
    const QString head = linePreview(text);
    const QString key = font.key() + QLatin1Char('\x1f') + QString::number(width)
        + (boxed ? QLatin1Char('b') : QLatin1Char('p')) + head;
    if (const QTextLayout* kept = m_lines.object(key))
        return *kept;
    auto* layout = new QTextLayout(width == notElided ? head : elidedLine(QFontMetrics(font), head, width), font);
    if (boxed) {
        QTextOption option;
        option.setFlags(QTextOption::IncludeTrailingSpaces);
        layout->setTextOption(option);
    }
    layout->setCacheEnabled(true);
    layout->beginLayout();
    QTextLine first = layout->createLine();
    if (boxed)
        first.setLineWidth(0x01000000);
    first.setPosition(QPointF(0, 0));
    layout->endLayout();
    m_lines.insert(key, layout);
    return *layout;
}

void ShapedLineCache::draw(QPainter& painter, const QFont& font, const QString& text, int width,
                           const QPointF& baseline)
{
    const QTextLayout& layout = line(font, text, width, false);
    if (layout.lineCount() == 0)
        return;
    layout.draw(&painter, QPointF(baseline.x(), baseline.y() - layout.lineAt(0).ascent()));
}

void ShapedLineCache::drawInBox(QPainter& painter, const QTextLayout& layout, const QRect& box)
{
    if (layout.lineCount() == 0)
        return;
    const QTextLine first = layout.lineAt(0);
    // Centred on the line's height unrounded, as drawText centres it.
    const double height = first.ascent() + first.descent();
    const double top = box.y() + (box.height() - height) / 2;
    // As drawText does, a line standing out of the box (an emoji taller than the font's line) is
    // cut at its edges.
    const bool clipped = !QRectF(box).contains(QRectF(box.x(), top, first.naturalTextWidth(), height));
    if (clipped) {
        painter.save();
        painter.setClipRect(box, Qt::IntersectClip);
    }
    layout.draw(&painter, QPointF(box.x(), top));
    if (clipped)
        painter.restore();
}

void ShapedLineCache::draw(QPainter& painter, const QFont& font, const QString& text, const QRect& box)
{
    drawInBox(painter, line(font, text, box.width(), true), box);
}

void ShapedLineCache::drawWhole(QPainter& painter, const QFont& font, const QString& text, const QPointF& baseline)
{
    const QTextLayout& layout = line(font, text, notElided, false);
    if (layout.lineCount() == 0)
        return;
    layout.draw(&painter, QPointF(baseline.x(), baseline.y() - layout.lineAt(0).ascent()));
}

void ShapedLineCache::drawWhole(QPainter& painter, const QFont& font, const QString& text, const QRect& box)
{
    drawInBox(painter, line(font, withoutLineBreaks(text), notElided, true), box);
}

void ShapedLineCache::drawCentred(QPainter& painter, const QFont& font, const QString& text, const QRectF& box)
{
    drawCentredInBox(painter, line(font, text, notElided, true), box);
}

void ShapedLineCache::drawElidedCentred(QPainter& painter, const QFont& font, const QString& text, const QRectF& box)
{
    drawCentredInBox(painter, line(font, text, int(box.width()), true), box);
}

void ShapedLineCache::drawCentredInBox(QPainter& painter, const QTextLayout& layout, const QRectF& box)
{
    if (layout.lineCount() == 0)
        return;
    const QTextLine first = layout.lineAt(0);
    const double height = first.ascent() + first.descent();
    const double top = box.y() + (box.height() - height) / 2;
    // As drawText does, a line standing out of the box is cut at its edges.
    const QRectF bounds(box.x() + (box.width() - first.naturalTextWidth()) / 2, top, first.naturalTextWidth(), height);
    const bool clipped = !box.contains(bounds);
    if (clipped) {
        painter.save();
        painter.setClipRect(box, Qt::IntersectClip);
    }
    layout.draw(&painter, QPointF(box.x() + (box.width() - first.horizontalAdvance()) / 2, top));
    if (clipped)
        painter.restore();
}

} // namespace tessarin

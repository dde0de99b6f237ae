#include "Tessarin/Design/ShapedLineCache.h"

#include "Tessarin/Design/FillingHead.h"
#include "Tessarin/Design/LineBreaks.h"
#include "Tessarin/Design/TextHead.h"

#include <QFontMetrics>
#include <QPainter>
#include <QRect>
#include <QRectF>

#include <algorithm>
#include <cmath>

namespace tessarin {

ShapedLineCache::ShapedLineCache(int capacity)
    : m_lines(capacity)
{
}

namespace {

// As drawText does, a text standing out of its box (an emoji taller than the font's line, lines
// below the box) is cut at the box's edges.
void drawCutToBox(QPainter& painter, const QTextLayout& layout, const QPointF& at, const QRectF& bounds, const QRectF& box,
                  const QList<QTextLayout::FormatRange>& marks = {})
{
    const bool clipped = !box.contains(bounds);
    if (clipped) {
        painter.save();
        painter.setClipRect(box, Qt::IntersectClip);
    }
    layout.draw(&painter, at, marks);
    if (clipped)
        painter.restore();
}

} // namespace

QString ShapedLineCache::keyOf(const QFont& font, double width, QLatin1Char shape, const QString& text)
{
    if (!m_keyedFont || *m_keyedFont != font) {
        m_keyedFont = font;
        m_fontKey = font.key();
    }
    return m_fontKey + QLatin1Char('\x1f') + QString::number(width, 'g', 17) + shape + text;
}

const QTextLayout& ShapedLineCache::line(const QFont& font, const QString& text, double width, bool boxed)
{
    // Only the preview's head shows, and a hostile name may be 100,000 characters long: the key
    // holds the head.
    const QString head = linePreview(text);
    const QString key = keyOf(font, width, boxed ? QLatin1Char('b') : QLatin1Char('p'), head);
    if (const QTextLayout* kept = m_lines.object(key))
        return *kept;
    auto* layout = new QTextLayout(width == notElided ? head : elidedLine(QFontMetricsF(font), head, width), font);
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
                           const QPointF& baseline, const QList<QTextLayout::FormatRange>& marks)
{
    const QTextLayout& layout = line(font, text, width, false);
    if (layout.lineCount() == 0)
        return;
    layout.draw(&painter, QPointF(baseline.x(), baseline.y() - layout.lineAt(0).ascent()), marks);
}

void ShapedLineCache::drawInBox(QPainter& painter, const QTextLayout& layout, const QRectF& box,
                                Qt::Alignment vertical, const QList<QTextLayout::FormatRange>& marks)
{
    if (layout.lineCount() == 0)
        return;
    const QTextLine first = layout.lineAt(0);
    // Placed on the line's height unrounded, as drawText places it.
    const double height = first.ascent() + first.descent();
    const double top = box.y() + (vertical & Qt::AlignBottom ? box.height() - height : (box.height() - height) / 2);
    drawCutToBox(painter, layout, QPointF(box.x(), top), QRectF(box.x(), top, first.naturalTextWidth(), height), box,
                 marks);
}

void ShapedLineCache::draw(QPainter& painter, const QFont& font, const QString& text, const QRect& box,
                           Qt::Alignment vertical, const QList<QTextLayout::FormatRange>& marks)
{
    drawInBox(painter, line(font, text, box.width(), true), box, vertical, marks);
}

void ShapedLineCache::draw(QPainter& painter, const QFont& font, const QString& text, const QRectF& box)
{
    drawInBox(painter, line(font, text, std::max(0.0, box.width()), true), box);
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
    drawWhole(painter, font, text, QRectF(box));
}

void ShapedLineCache::drawWhole(QPainter& painter, const QFont& font, const QString& text, const QRectF& box)
{
    drawInBox(painter, line(font, withoutLineBreaks(text), notElided, true), box);
}

void ShapedLineCache::drawWrapped(QPainter& painter, const QFont& font, const QString& text, const QRect& box,
                                  const QList<QTextLayout::FormatRange>& marks)
{
    // Laid out as drawText lays out a text it wraps: carriage returns and tabs as spaces, line
    // feeds as line separators, in the painter's direction, each line on a whole pixel below the
    // last and the font's leading.
    const bool leftToRight = painter.layoutDirection() == Qt::LeftToRight;
    // Only the lines that reach into the box are laid out: its height is part of the key.
    const QString key = keyOf(font, box.width(), leftToRight ? QLatin1Char('w') : QLatin1Char('W'),
                              QString::number(box.height()) + QLatin1Char('\x1f') + text);
    const QTextLayout* layout = m_lines.object(key);
    if (!layout) {
        QString shown = text;
        for (QChar& c : shown) {
            if (c == u'\r' || c == u'\t')
                c = QLatin1Char(' ');
            else if (c == u'\n')
                c = QChar::LineSeparator;
        }
        auto* laidOut = new QTextLayout(shown, font);
        QTextOption option;
        option.setTextDirection(painter.layoutDirection());
        option.setAlignment(Qt::AlignLeft);
        laidOut->setTextOption(option);
        laidOut->setCacheEnabled(true);
        const double leading = QFontMetricsF(font).leading();
        double height = -leading;
        laidOut->beginLayout();
        for (QTextLine line = laidOut->createLine(); line.isValid(); line = laidOut->createLine()) {
            line.setLineWidth(std::max(0, box.width()));
            height = std::ceil(height + leading);
            line.setPosition(QPointF(0, height));
            height += line.ascent() + line.descent();
            // Lines below the box are not drawn.
            if (height >= box.height())
                break;
        }
        laidOut->endLayout();
        layout = laidOut;
        m_lines.insert(key, laidOut);
    }
    double width = 0;
    double height = 0;
    for (int i = 0; i < layout->lineCount(); ++i) {
        const QTextLine line = layout->lineAt(i);
        width = std::max(width, line.naturalTextWidth());
        height = line.y() + line.ascent() + line.descent();
    }
    drawCutToBox(painter, *layout, box.topLeft(), QRectF(box.x(), box.y(), width, height), box, marks);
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
    const QRectF bounds(box.x() + (box.width() - first.naturalTextWidth()) / 2, top, first.naturalTextWidth(), height);
    drawCutToBox(painter, layout, QPointF(box.x() + (box.width() - first.horizontalAdvance()) / 2, top), bounds, box);
}

} // namespace tessarin

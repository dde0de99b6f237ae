/*
 * Keeps shaped text in two least-recently-used caches, one for single lines and one for wrapped
 * layouts, and draws from them. The single-line methods go through line(), which returns the kept
 * line for a key or shapes and inserts one; they differ in the width, the boxed flag and where
 * they place the result. drawWrapped lays out its text itself and uses the second cache. Both
 * paths share keyOf and its remembered font key. Neither the painter's pen nor the marks are part
 * of a key, so a change of colour reuses the same entry.
 */
#include "Tessarin/Design/ShapedLineCache.h"

#include "Tessarin/Design/EmojiStandIns.h"
#include "Tessarin/Design/FillingHead.h"
#include "Tessarin/Design/LazyShaping.h"
#include "Tessarin/Design/ShapedLine.h"
#include "Tessarin/Design/LineBreaks.h"
#include "Tessarin/Design/TextHead.h"

#include <QFontMetrics>
#include <QPainter>
#include <QRect>
#include <QRectF>

#include <algorithm>
#include <cmath>

namespace tessarin {

// Inserts use QCache's default cost of 1, so the capacity counts texts, and each cache gets all of
// it. It must be at least 1: QCache deletes an object that costs more than its maximum on insert,
// while line() returns a reference to what it has just inserted.
ShapedLineCache::ShapedLineCache(int capacity)
    : m_lines(capacity), m_wrapped(capacity)
{
}

// Defined here, where ShapedLine is a complete type, because destroying the cache deletes the
// lines it owns.
ShapedLineCache::~ShapedLineCache() = default;

namespace {

// As drawText does, a text standing out of its box (an emoji taller than the font's line, lines
// below the box) is cut at the box's edges.
template<typename Line>
void drawCutToBox(QPainter& painter, const Line& line, const QPointF& at, const QRectF& bounds, const QRectF& box,
                  const QList<QTextLayout::FormatRange>& marks = {})
{
    const bool clipped = !box.contains(bounds);
    if (clipped) {
        painter.save();
        painter.setClipRect(box, Qt::IntersectClip);
    }
    line.draw(painter, at, marks);
    if (clipped)
        painter.restore();
}

// QTextLayout::draw under the name the kept lines draw with.
struct WholeLayout {
    const QTextLayout& layout;
    void draw(QPainter& painter, const QPointF& at, const QList<QTextLayout::FormatRange>& marks) const
    {
        layout.draw(&painter, at, marks);
        drawStandInEmoji(painter, at, layout, QRectF());
    }
};

} // namespace

QString ShapedLineCache::keyOf(const QFont& font, double width, QLatin1Char shape, const QString& text)
{
    if (!m_keyedFont || *m_keyedFont != font) {
        m_keyedFont = font;
        m_fontKey = font.key();
    }
    // Seventeen significant digits tell any two different widths apart. The shape letter also ends
    // the number, so a text that begins with a digit cannot run into it: width 10, unboxed, with
    // the text "5" ends in "10p5".
    return m_fontKey + QLatin1Char('\x1f') + QString::number(width, 'g', 17) + shape + text;
}

const ShapedLine& ShapedLineCache::line(const QFont& font, const QString& text, double width, bool boxed)
{
    // Only the preview's head shows, and a hostile name may be 100,000 characters long: the key
    // holds the head.
    const QString head = linePreview(text);
    const QString key = keyOf(font, width, boxed ? QLatin1Char('b') : QLatin1Char('p'), head);
    // The cache owns the line, and a later insert may evict it, so callers draw with the reference
    // at once and do not keep it.
    if (const ShapedLine* kept = m_lines.object(key))
        return *kept;
    if (width != notElided) {
        if (std::optional<ShapedLine> elided = ShapedLine::elided(font, head, width, boxed)) {
            auto* shaped = new ShapedLine(std::move(*elided));
            m_lines.insert(key, shaped);
            return *shaped;
        }
    }
    // Reached for whole texts and where ShapedLine::elided returned none. In the second case the
    // string is elided first and the result is then shaped.
    auto* shaped = new ShapedLine(
        ShapedLine::whole(font, width == notElided ? head : elidedLine(QFontMetricsF(font), head, width), boxed));
    m_lines.insert(key, shaped);
    return *shaped;
}

void ShapedLineCache::draw(QPainter& painter, const QFont& font, const QString& text, int width,
                           const QPointF& baseline, const QList<QTextLayout::FormatRange>& marks)
{
    const ShapedLine& shaped = line(font, text, width, false);
    if (shaped.isEmpty())
        return;
    // A line is drawn from its top-left corner, so the ascent comes off the baseline: baseline 30
    // with ascent 12 puts the top at 18.
    shaped.draw(painter, QPointF(baseline.x(), baseline.y() - shaped.ascent()), marks);
}

void ShapedLineCache::draw(QPainter& painter, const QFont& font, const QString& text, const QRect& box,
                           Qt::Alignment vertical, const QList<QTextLayout::FormatRange>& marks)
{
    line(font, text, box.width(), true).drawInBox(painter, box, vertical, marks);
}

void ShapedLineCache::draw(QPainter& painter, const QFont& font, const QString& text, const QRectF& box)
{
    // The clamp keeps a negative width from reaching line(), where -1 is notElided and would show
    // the whole text.
    line(font, text, std::max(0.0, box.width()), true).drawInBox(painter, box);
}

void ShapedLineCache::drawWhole(QPainter& painter, const QFont& font, const QString& text, const QPointF& baseline)
{
    const ShapedLine& shaped = line(font, text, notElided, false);
    if (shaped.isEmpty())
        return;
    shaped.draw(painter, QPointF(baseline.x(), baseline.y() - shaped.ascent()));
}

void ShapedLineCache::drawWhole(QPainter& painter, const QFont& font, const QString& text, const QRect& box)
{
    drawWhole(painter, font, text, QRectF(box));
}

void ShapedLineCache::drawWhole(QPainter& painter, const QFont& font, const QString& text, const QRectF& box)
{
    line(font, withoutLineBreaks(text), notElided, true).drawInBox(painter, box);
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
    const QTextLayout* layout = m_wrapped.object(key);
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
        layOutEmojiAsStandIns(*laidOut);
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
        m_wrapped.insert(key, laidOut);
    }
    // The extent is measured at each paint, for kept layouts too. The last line laid out may end
    // below the box; the height then exceeds the box's and drawCutToBox clips.
    double width = 0;
    double height = 0;
    for (int i = 0; i < layout->lineCount(); ++i) {
        const QTextLine line = layout->lineAt(i);
        width = std::max(width, line.naturalTextWidth());
        height = line.y() + line.ascent() + line.descent();
    }
    drawCutToBox(painter, WholeLayout{*layout}, box.topLeft(), QRectF(box.x(), box.y(), width, height), box, marks);
}

void ShapedLineCache::drawCentred(QPainter& painter, const QFont& font, const QString& text, const QRectF& box)
{
    drawCentredInBox(painter, line(font, text, notElided, true), box);
}

void ShapedLineCache::drawElidedCentred(QPainter& painter, const QFont& font, const QString& text, const QRectF& box)
{
    // The fraction is dropped, so a box 80.7 wide elides to 80 and shares its entry with one 80.2
    // wide.
    drawCentredInBox(painter, line(font, text, int(box.width()), true), box);
}

void ShapedLineCache::drawCentredInBox(QPainter& painter, const ShapedLine& line, const QRectF& box)
{
    if (line.isEmpty())
        return;
    const double height = line.ascent() + line.descent();
    const double top = box.y() + (box.height() - height) / 2;
    const QRectF bounds(box.x() + (box.width() - line.naturalWidth()) / 2, top, line.naturalWidth(), height);
    drawCutToBox(painter, line, QPointF(box.x() + (box.width() - line.advance()) / 2, top), bounds, box);
}

} // namespace tessarin

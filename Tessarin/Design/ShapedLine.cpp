#include "Tessarin/Design/ShapedLine.h"

#include "Tessarin/Design/EmojiStandIns.h"
#include "Tessarin/Design/FillingHead.h"
#include "Tessarin/Design/LazyShaping.h"
#include "Tessarin/Design/LineBreaks.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QPainter>
#include <QRawFont>
#include <QRectF>

#include <algorithm>

namespace tessarin {

ShapedLine::ShapedLine(std::shared_ptr<const QTextLayout> layout)
    : m_layout(std::move(layout))
{
}

ShapedLine::ShapedLine(CutLine piece)
    : m_piece(std::move(piece))
{
}

namespace {

// `text` on one line of `width` (none: as wide as it is), its glyphs kept for the paints and its
// colour emoji laid out as stand-ins; `boxed` counts trailing spaces in the line's width.
std::shared_ptr<QTextLayout> oneLine(const QString& text, const QFont& font, QTextOption::WrapMode wrapMode, bool boxed,
                                     std::optional<double> width)
{
    auto layout = std::make_shared<QTextLayout>(text, font);
    QTextOption option;
    option.setWrapMode(wrapMode);
    if (boxed)
        option.setFlags(QTextOption::IncludeTrailingSpaces);
    layout->setTextOption(option);
    layout->setCacheEnabled(true);
    layOutEmojiAsStandIns(*layout);
    layout->beginLayout();
    QTextLine first = layout->createLine();
    if (width)
        first.setLineWidth(*width);
    first.setPosition(QPointF(0, 0));
    layout->endLayout();
    return layout;
}

} // namespace

ShapedLine ShapedLine::whole(const QFont& font, const QString& text, bool boxed)
{
    return ShapedLine(oneLine(text, font, QTextOption::WordWrap, boxed,
                              boxed ? std::optional<double>(0x01000000) : std::nullopt));
}

std::optional<ShapedLine> ShapedLine::elided(const QFont& font, const QString& text, double width, bool boxed,
                                             std::optional<qsizetype> headLength)
{
    // What elidedLine elides.
    const QString shown = withoutLineBreaks(text);
    if (!isPlainLeftToRight(shown) || !QRawFont::fromFont(font).supportsCharacter(QChar(0x2026)))
        return std::nullopt;
    // Qt measures "…" in the font's first family, whatever font draws it.
    const double ellipsis = QFontMetricsF(font).horizontalAdvance(QString(QChar(0x2026)));
    const double room = inLayoutUnits(width);
    // A line a little wider than the width: Qt breaks a line before a glyph whose picture
    // stands out past it (an emoji's does), where eliding counts advances only.
    const double lineWidth = std::max(width, 0.0) + QFontMetricsF(font).height();
    std::optional<ShapedLine> shaped;
    bool fromLayout = false;
    tryHeads(shown, headLength.value_or(lengthFilling(QFontMetrics(font), shown, width)), [&](const QString& head, bool whole) {
        const std::shared_ptr<QTextLayout> layout = oneLine(head, font, QTextOption::WrapAnywhere, boxed, lineWidth);
        const QTextLine first = layout->lineAt(0);
        const qsizetype firstEnd = first.textStart() + first.textLength();
        const auto advanceTo = [&](qsizetype at) -> std::optional<double> {
            if (at > firstEnd)
                return std::nullopt;
            return first.cursorToX(int(at)) - first.cursorToX(0);
        };
        const double reached = *advanceTo(firstEnd);
        // A line's advance stops at its width, the spaces hanging past it uncounted.
        if (reached >= first.width() && firstEnd > 0 && head.at(firstEnd - 1).isSpace())
            return true;
        // Qt keeps a text of one character, or one that fits, whole. A head that fits says
        // nothing of the whole text.
        if (head.size() <= 1 || (firstEnd == head.size() && reached <= room)) {
            if (!whole)
                return false;
            fromLayout = true;
            shaped.emplace(layout);
            return true;
        }
        // Where the line stopped short of the width, what follows it is not known.
        const std::optional<qsizetype> end =
            reached > room ? elidedEnd(head, 0, head.size(), width, ellipsis, advanceTo) : std::nullopt;
        if (!end)
            return true;
        // A head's cut is the whole text's when the head goes on well after it.
        if (!whole && *end + 1 + headMargin > head.size())
            return false;
        std::optional<CutLine> piece = CutLine::of(layout, 0, 0, *end, font);
        fromLayout = piece.has_value();
        if (piece)
            shaped.emplace(std::move(*piece));
        return true;
    });
    if (!fromLayout)
        return std::nullopt;
    return shaped;
}

QString ShapedLine::text() const
{
    return m_piece ? m_piece->text() : withoutStandIns(m_layout->text());
}

qsizetype ShapedLine::start() const
{
    return m_piece ? m_piece->start() : 0;
}

bool ShapedLine::isEmpty() const
{
    return !m_piece && m_layout->lineCount() == 0;
}

double ShapedLine::ascent() const
{
    return m_piece ? m_piece->ascent() : m_layout->lineAt(0).ascent();
}

double ShapedLine::descent() const
{
    return m_piece ? m_piece->descent() : m_layout->lineAt(0).descent();
}

double ShapedLine::naturalWidth() const
{
    return m_piece ? m_piece->width() : m_layout->lineAt(0).naturalTextWidth();
}

double ShapedLine::advance() const
{
    return m_piece ? m_piece->width() : m_layout->lineAt(0).horizontalAdvance();
}

void ShapedLine::draw(QPainter& painter, const QPointF& topLeft, const QList<QTextLayout::FormatRange>& marks) const
{
    if (m_piece)
        m_piece->draw(painter, topLeft, marks);
    else {
        m_layout->draw(&painter, topLeft, marks);
        drawStandInEmoji(painter, topLeft, *m_layout, QRectF());
    }
}

void ShapedLine::drawInBox(QPainter& painter, const QRectF& box, Qt::Alignment vertical,
                           const QList<QTextLayout::FormatRange>& marks) const
{
    if (isEmpty())
        return;
    // Placed on the line's height unrounded, as drawText places it.
    const double height = ascent() + descent();
    const double top = box.y() + (vertical & Qt::AlignBottom ? box.height() - height : (box.height() - height) / 2);
    const bool clipped = !box.contains(QRectF(box.x(), top, naturalWidth(), height));
    if (clipped) {
        painter.save();
        painter.setClipRect(box, Qt::IntersectClip);
    }
    draw(painter, QPointF(box.x(), top), marks);
    if (clipped)
        painter.restore();
}

} // namespace tessarin

/*
 * Measures and draws one line cut from a layout that is already shaped, so the kept text is not
 * shaped again. A cut that would split a ligature is refused; otherwise the constructor works out
 * the width once and, if an ellipsis is wanted, shapes a small second layout holding a little
 * context and "…". Measuring and drawing walk the layout's lines through the same helper, which
 * sets pieces of several lines end to end. Drawing takes the kept glyphs from the first layout and
 * only "…" from the second.
 */
#include "Tessarin/Design/CutLine.h"

#include "Tessarin/Design/EmojiStandIns.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPainter>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace tessarin {

namespace {

// Calls `part` with each line holding some of text[start, end), the piece it holds and the
// advance of the pieces before it.
template<typename Part>
void forEachPart(const QTextLayout& layout, int firstLine, qsizetype start, qsizetype end, Part part)
{
    // If the range covers 80 points of one line and 30 of the next, the parts get 0 and then 80.
    // Widths are differences of cursor positions, so a line's own x offset drops out.
    double before = 0;
    for (int n = firstLine; n < layout.lineCount(); ++n) {
        const QTextLine line = layout.lineAt(n);
        const qsizetype from = std::max<qsizetype>(start, line.textStart());
        const qsizetype to = std::min<qsizetype>(end, line.textStart() + line.textLength());
        // Lines come in text order, so the first one starting at or past the end finishes the
        // walk; an empty range calls nothing.
        if (from >= end)
            break;
        if (to > from) {
            part(line, from, to, before);
            before += line.cursorToX(int(to)) - line.cursorToX(int(from));
        }
    }
}

// Either half of a surrogate pair gives the whole code point, and an unpaired half gives its own
// code unit. The index must lie inside the text.
char32_t characterAt(const QString& text, qsizetype at)
{
    if (text.at(at).isLowSurrogate() && at > 0 && text.at(at - 1).isHighSurrogate())
        return QChar::surrogateToUcs4(text.at(at - 1), text.at(at));
    if (text.at(at).isHighSurrogate() && at + 1 < text.size())
        return QChar::surrogateToUcs4(text.at(at), text.at(at + 1));
    return text.at(at).unicode();
}

// Where the last letter of text[start, end) starts, the one whose script the characters after it
// (marks, digits, punctuation, emoji) go on with; -1 when there is none.
qsizetype lastLetter(const QString& text, qsizetype start, qsizetype end)
{
    for (qsizetype at = end - 1; at >= start; --at) {
        if (text.at(at).isLowSurrogate() && at > start && text.at(at - 1).isHighSurrogate())
            --at;
        const char32_t c = characterAt(text, at);
        const QChar::Category category = QChar::category(c);
        const bool mark = category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining ||
                          category == QChar::Mark_Enclosing;
        // Qt lists the unknown, inherited and common scripts first, so a value above Common is a
        // script of its own.
        if (QChar::script(c) > QChar::Script_Common && !mark)
            return at;
    }
    return -1;
}

} // namespace

std::optional<CutLine> CutLine::of(std::shared_ptr<const QTextLayout> layout, int firstLine, qsizetype start,
                                   qsizetype end, const QFont& font, bool ellipsis)
{
    bool splitsLigature = false;
    forEachPart(*layout, firstLine, start, end, [&](const QTextLine& line, qsizetype from, qsizetype to, double) {
        for (const QGlyphRun& run : line.glyphRuns(int(from), int(to - from)))
            splitsLigature = splitsLigature || run.flags().testFlag(QGlyphRun::SplitLigature);
    });
    if (splitsLigature)
        return std::nullopt;
    return CutLine(std::move(layout), firstLine, start, end, font, ellipsis);
}

CutLine::CutLine(std::shared_ptr<const QTextLayout> layout, int firstLine, qsizetype start, qsizetype end,
                 const QFont& font, bool ellipsis)
    : m_layout(std::move(layout)), m_firstLine(firstLine), m_start(start), m_end(end)
{
    if (!ellipsis) {
        m_width = advanceTo(end);
        // A line's advance stops at its width, the spaces hanging past it uncounted: counted here
        // as its own line counts them.
        const QTextLine line = m_layout->lineAt(m_firstLine);
        qsizetype spaces = end;
        while (spaces > start && m_layout->text().at(spaces - 1).isSpace())
            --spaces;
        // Only spaces inside the first line qualify, and a cursor at the line's edge is the sign
        // that some hang. With a width of 100, a word ending at 98 and two spaces of 4, the cursor
        // stops at 100 and the width becomes 98 + 8 = 106.
        if (spaces < end && end <= line.textStart() + line.textLength() && line.cursorToX(int(end)) >= line.x() + line.width()) {
            const QFontMetricsF metrics(font);
            m_width = advanceTo(spaces);
            for (qsizetype at = spaces; at < end; ++at)
                m_width += metrics.horizontalAdvance(m_layout->text().at(at));
        }
        return;
    }
    const QString& text = m_layout->text();
    QString context;
    qsizetype lastKept = -1;
    qsizetype lastInContext = 0;
    // Keeping "Tom 123" of a longer text puts the last character at 6 and the last letter at 2, so
    // the context is "m3" and "…" follows at index 2. When there is no earlier letter, the last
    // character alone is the context; when nothing is kept, "…" stands alone.
    if (end > start) {
        QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
        graphemes.setPosition(int(end));
        lastKept = std::max<qsizetype>(start, graphemes.toPreviousBoundary());
        const qsizetype letter = lastLetter(text, start, end);
        if (letter >= 0 && letter < lastKept) {
            graphemes.setPosition(int(letter));
            context = text.mid(letter, std::max<qsizetype>(graphemes.toNextBoundary(), letter + 1) - letter);
        }
        lastInContext = context.size();
        context += text.mid(lastKept, end - lastKept);
    }
    m_ellipsisAt = context.size();
    m_ellipsis = std::make_shared<QTextLayout>(withoutStandIns(context) + QChar(0x2026), font);
    m_ellipsis->setCacheEnabled(true);
    // Its emoji take the room they take in the layout.
    layOutEmojiAsStandIns(*m_ellipsis);
    m_ellipsis->beginLayout();
    m_ellipsis->createLine().setPosition(QPointF(0, 0));
    m_ellipsis->endLayout();
    const QTextLine line = m_ellipsis->lineAt(0);
    // Only "…" is drawn from it, after the last kept character's advance there.
    const double shift = lastKept >= 0 ? advanceTo(lastKept) - line.cursorToX(int(lastInContext)) : 0;
    // The shift turns positions in the small layout into positions on the line: a last character
    // starting at 50 on the line and at 9 in the small layout gives 41.
    m_ellipsisX = shift + line.cursorToX(int(m_ellipsisAt));
    m_width = shift + line.cursorToX(int(m_ellipsisAt) + 1);
}

double CutLine::advanceTo(qsizetype at) const
{
    // The last part visited sets the result, its `before` already holding the sum of the others. A
    // position at the start visits no part and gives 0.
    double advance = 0;
    forEachPart(*m_layout, m_firstLine, m_start, at, [&](const QTextLine& line, qsizetype from, qsizetype to, double before) {
        advance = before + line.cursorToX(int(to)) - line.cursorToX(int(from));
    });
    return advance;
}

QString CutLine::text() const
{
    const QString kept = withoutStandIns(m_layout->text().mid(m_start, m_end - m_start));
    return m_ellipsis ? kept + QChar(0x2026) : kept;
}

double CutLine::ascent() const
{
    return m_ellipsis ? m_ellipsis->lineAt(0).ascent() : m_layout->lineAt(m_firstLine).ascent();
}

double CutLine::descent() const
{
    return m_ellipsis ? m_ellipsis->lineAt(0).descent() : m_layout->lineAt(m_firstLine).descent();
}

void CutLine::draw(QPainter& painter, const QPointF& topLeft, const QList<QTextLayout::FormatRange>& marks) const
{
    const QPen pen = painter.pen();
    const auto penAt = [&](qsizetype at) {
        QPen marked = pen;
        // Where marks overlap, the later one in the list wins, since the loop goes on after a
        // match.
        for (const QTextLayout::FormatRange& mark : marks)
            if (mark.start <= at && at < mark.start + mark.length && mark.format.hasProperty(QTextFormat::ForegroundBrush))
                marked.setBrush(mark.format.foreground());
        return marked;
    };
    forEachPart(*m_layout, m_firstLine, m_start, m_end, [&](const QTextLine& line, qsizetype from, qsizetype to, double before) {
        // The line's glyphs are placed in the layout: moved to follow the pieces before.
        const QPointF offset(topLeft.x() + before - line.cursorToX(int(from)), topLeft.y() - line.y());
        // Cut where a mark starts or ends, each piece in its colour.
        QList<qsizetype> cuts{from, to};
        for (const QTextLayout::FormatRange& mark : marks)
            for (const qsizetype at : {qsizetype(mark.start), qsizetype(mark.start) + mark.length})
                if (at > from && at < to)
                    cuts.append(at);
        // A mark over 3 to 7 in a piece from 0 to 10 gives 0, 3, 7, 10. Marks that share an edge
        // give it twice, and the loop below skips the empty piece between.
        std::sort(cuts.begin(), cuts.end());
        for (qsizetype i = 0; i + 1 < cuts.size(); ++i) {
            if (cuts[i] == cuts[i + 1])
                continue;
            painter.setPen(penAt(cuts[i]));
            for (const QGlyphRun& run : line.glyphRuns(int(cuts[i]), int(cuts[i + 1] - cuts[i]))) {
                painter.drawGlyphRun(offset, run);
                drawStandInEmoji(painter, offset, run);
            }
        }
    });
    painter.setPen(pen);
    if (!m_ellipsis)
        return;
    // "…" stands where the cut part began: a mark over it marks "…", as in the elided text.
    painter.setPen(penAt(m_end));
    const QTextLine dots = m_ellipsis->lineAt(0);
    // Taking off the place "…" has in its own layout leaves only its place on the line.
    const QPointF at(topLeft.x() + m_ellipsisX - dots.cursorToX(int(m_ellipsisAt)), topLeft.y() - dots.y());
    for (const QGlyphRun& run : dots.glyphRuns(int(m_ellipsisAt), 1))
        painter.drawGlyphRun(at, run);
    painter.setPen(pen);
}

} // namespace tessarin

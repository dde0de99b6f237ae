#include "Tessarin/Design/WrappedText.h"

#include "Tessarin/Design/CutLine.h"
#include "Tessarin/Design/EmojiStandIns.h"
#include "Tessarin/Design/FillingHead.h"
#include "Tessarin/Design/LazyShaping.h"
#include "Tessarin/Design/LineBreaks.h"
#include "Tessarin/Design/TextHead.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QRectF>
#include <QTextLayout>

#include <algorithm>
#include <climits>
#include <optional>

namespace tessarin {

namespace {

// Characters a line drawn on its own shows otherwise than a layout of the whole text: breaks
// that only a line of its own turns into a space, and tabs, set from where the line starts.
bool drawnAsInTheWholeText(const QString& text, bool keepLineBreaks)
{
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'\t':
        case u'\n':
        case u'\v':
        case u'\f':
        case u'\r':
        case 0x0085:
        case 0x2029:
            return false;
        case 0x2028:
            if (!keepLineBreaks)
                return false;
            break;
        default:
            break;
        }
    }
    return true;
}

// Where a line's shown text starts and ends in the layout: without the line break that ends
// it, and without spaces at its ends when the lines are trimmed.
std::pair<qsizetype, qsizetype> shownPart(const QString& text, const QTextLine& line, const LineWrapping& wrapping)
{
    qsizetype start = line.textStart();
    qsizetype end = start + line.textLength();
    if (wrapping.keepLineBreaks && end > start && text.at(end - 1) == QChar::LineSeparator)
        --end;
    if (wrapping.trimLines) {
        while (start < end && text.at(start).isSpace())
            ++start;
        while (end > start && text.at(end - 1).isSpace())
            --end;
    }
    return {start, end};
}

} // namespace

WrappedText::WrappedText(const QString& fullText, const QFont& font, double width, const LineWrapping& wrapping)
    : m_font(font)
{
    QString text = shownText(fullText);
    if (wrapping.keepLineBreaks)
        text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    if (layOut(text, width, wrapping))
        return;
    m_shaped.clear();
    m_lines = wrappedLines(fullText, font, width, wrapping);
}

bool WrappedText::layOut(const QString& text, double width, const LineWrapping& wrapping)
{
    if (!drawnAsInTheWholeText(text, wrapping.keepLineBreaks) || !isPlainLeftToRight(text))
        return false;
    // Decided on the whole text, as wrappedLines decides it.
    const QTextOption::WrapMode wrapMode = wrapModeFor(text);
    const bool limited = wrapping.maxLines > 0;
    const bool restElided = limited && wrapping.lastLine == LineWrapping::LastLine::restElided;
    const double room = inLayoutUnits(width);
    // Laid out from the head, or not at all (false), or a longer head wanted (nullopt).
    const auto fromHead = [&](const QString& head, bool whole) -> std::optional<bool> {
        m_lines.clear();
        m_shaped.clear();
        auto layout = std::make_shared<QTextLayout>(head, m_font);
        QTextOption option;
        option.setWrapMode(wrapMode);
        layout->setTextOption(option);
        layout->setCacheEnabled(true);
        layOutEmojiAsStandIns(*layout);
        // The lines at the width (those above an elided rest), then one word or letter more: it
        // says that more follows, and where.
        const int atWidth = !limited ? INT_MAX : (restElided ? wrapping.maxLines - 1 : wrapping.maxLines);
        layout->beginLayout();
        double y = 0;
        int count = 0;
        for (; count < atWidth; ++count) {
            QTextLine line = layout->createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(std::max(width, 1.0));
            line.setPosition(QPointF(0, y));
            y += line.height();
        }
        QTextLine next;
        if (limited && count == atWidth) {
            next = layout->createLine();
            if (next.isValid()) {
                next.setLineWidth(0);
                next.setPosition(QPointF(0, y));
            }
        }
        layout->endLayout();
        const bool more = next.isValid();
        // In a head, the lines shown are the whole text's once a word past them is whole.
        if (!whole && (!more || next.textStart() + next.textLength() >= head.size()))
            return std::nullopt;
        const int keptAsLaidOut = more && !restElided ? count - 1 : count;
        for (int n = 0; n < keptAsLaidOut; ++n) {
            const auto [start, end] = shownPart(head, layout->lineAt(n), wrapping);
            std::optional<CutLine> piece = CutLine::of(layout, n, start, end, m_font, false);
            if (!piece)
                return false;
            m_lines.append(piece->text());
            m_shaped.emplace_back(std::move(*piece));
        }
        if (!more)
            return true;
        if (restElided) {
            // The rest on one line, its spaces simplified, elided.
            const QString rest = head.mid(next.textStart()).simplified();
            std::optional<ShapedLine> last = ShapedLine::elided(m_font, rest, width, true, rest.size());
            if (!last)
                return false;
            const QString shown = last->text();
            // A head's rest is elided where the whole rest would be, unless it kept nearly all of it.
            if (!whole && shown.size() + headMargin > rest.size())
                return std::nullopt;
            m_lines.append(shown);
            m_shaped.push_back(std::move(*last));
            return true;
        }
        // The last line laid out, with "…" and elided to the width.
        const int lastLine = count - 1;
        const auto [start, end] = shownPart(head, layout->lineAt(lastLine), wrapping);
        std::optional<CutLine> last = CutLine::of(layout, lastLine, start, end, m_font);
        if (!last)
            return false;
        if (end > start && last->width() > room) {
            const QTextLine line = layout->lineAt(lastLine);
            const double ellipsis = QFontMetricsF(m_font).horizontalAdvance(QString(QChar(0x2026)));
            const std::optional<qsizetype> cut =
                elidedEnd(head, start, end + 1, width, ellipsis, [&](qsizetype at) -> std::optional<double> {
                    if (at > end)
                        return std::nullopt;
                    return line.cursorToX(int(at)) - line.cursorToX(int(start));
                });
            if (!cut)
                return false;
            last = CutLine::of(layout, lastLine, start, *cut, m_font);
            if (!last)
                return false;
        }
        m_lines.append(last->text());
        m_shaped.emplace_back(std::move(*last));
        return true;
    };
    if (!limited)
        return fromHead(text, true).value_or(false);
    // Only the lines shown are shaped: 512 emoji took a fifth of a second to lay out whole for
    // a card of two lines.
    const qsizetype filling = lengthFilling(QFontMetrics(m_font), text, std::max(width, 1.0) * (wrapping.maxLines + 2));
    bool laidOut = false;
    tryHeads(text, filling, [&](const QString& head, bool whole) {
        const std::optional<bool> done = fromHead(head, whole);
        laidOut = done.value_or(false);
        return done.has_value();
    });
    return laidOut;
}

void WrappedText::drawLine(QPainter& painter, qsizetype n, const QRectF& box,
                           const QList<QTextLayout::FormatRange>& marks) const
{
    if (n < 0 || n >= m_lines.size())
        return;
    // Shaped when first drawn, as a line drawn on its own.
    for (qsizetype i = qsizetype(m_shaped.size()); i < m_lines.size(); ++i)
        m_shaped.push_back(ShapedLine::whole(m_font, withoutLineBreaks(m_lines[i]), true));
    const ShapedLine& line = m_shaped[size_t(n)];
    QList<QTextLayout::FormatRange> placed = marks;
    for (QTextLayout::FormatRange& mark : placed)
        mark.start += int(line.start());
    line.drawInBox(painter, box, Qt::AlignVCenter, placed);
}

} // namespace tessarin

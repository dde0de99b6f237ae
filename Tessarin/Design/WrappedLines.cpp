#include "Tessarin/Design/WrappedLines.h"

#include "Tessarin/Design/FillingHead.h"
#include "Tessarin/Design/LineBreaks.h"
#include "Tessarin/Design/TextHead.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QTextLayout>

#include <algorithm>
#include <optional>

namespace tessarin {

namespace {

// The lines of `text` as wrappedLines gives them. When `text` is only a head of the shown text,
// none unless they are the lines the whole text gives.
std::optional<QStringList> linesOf(const QString& text, bool whole, const QFont& font, QTextOption::WrapMode wrapMode,
                                   double width, const LineWrapping& wrapping)
{
    struct Span {
        qsizetype start, length;
    };
    const bool limited = wrapping.maxLines > 0;
    // One line beyond the last shown tells whether more follows; in a head, two: where the last
    // shown one breaks no longer depends on what follows.
    const qsizetype wanted = limited ? wrapping.maxLines + (whole ? 1 : 2) : -1;
    QList<Span> spans;
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(wrapMode);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max(width, 1.0));
        spans.append({line.textStart(), line.textLength()});
        if (spans.size() == wanted)
            break;
    }
    layout.endLayout();
    if (!whole && spans.size() < wanted)
        return std::nullopt;
    const QFontMetricsF metrics(font);
    const qsizetype shown = limited ? std::min<qsizetype>(spans.size(), wrapping.maxLines) : spans.size();
    QStringList lines;
    for (qsizetype n = 0; n < shown; ++n) {
        const Span span = spans[n];
        if (limited && wrapping.lastLine == LineWrapping::LastLine::restElided && n == wrapping.maxLines - 1) {
            const QString rest = text.mid(span.start).simplified();
            // Only what fills the line is shaped: the rest of a head is three lines or more.
            const QString elided = elidedRight(metrics, rest, width);
            // A head's rest is elided where the whole rest would be, unless it kept nearly all of it.
            if (!whole && elided.size() + headMargin > rest.size())
                return std::nullopt;
            lines.append(elided);
            break;
        }
        QString part = text.mid(span.start, span.length);
        if (wrapping.keepLineBreaks && part.endsWith(QChar::LineSeparator))
            part.chop(1);
        lines.append(wrapping.trimLines ? part.trimmed() : part);
    }
    const bool more = limited && spans.size() > wrapping.maxLines;
    if (more && wrapping.lastLine == LineWrapping::LastLine::ellipsisAdded && !lines.isEmpty())
        lines.last() = metrics.elidedText(lines.last() + QChar(0x2026), Qt::ElideRight, width);
    return lines;
}

} // namespace

QStringList wrappedLines(const QString& fullText, const QFont& font, double width, const LineWrapping& wrapping)
{
    QString text = shownText(fullText);
    if (wrapping.keepLineBreaks)
        text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    // Decided on the whole text: a head of it can lack the long word that makes it wrap anywhere.
    const QTextOption::WrapMode wrapMode = wrapModeFor(text);
    if (wrapping.maxLines <= 0)
        return *linesOf(text, true, font, wrapMode, width, wrapping);
    // Only the lines shown are shaped: 512 emoji took a fifth of a second to lay out whole for
    // a card of two lines, and a colour emoji is loaded again at each shaping.
    const qsizetype filling = lengthFilling(QFontMetrics(font), text, std::max(width, 1.0) * (wrapping.maxLines + 2));
    QStringList lines;
    tryHeads(text, filling, [&](const QString& head, bool whole) {
        std::optional<QStringList> shown = linesOf(head, whole, font, wrapMode, width, wrapping);
        if (shown)
            lines = std::move(*shown);
        return shown.has_value();
    });
    return lines;
}

} // namespace tessarin

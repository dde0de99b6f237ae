#include "Tessarin/Design/WrappedLines.h"

#include "Tessarin/Design/LineBreaks.h"
#include "Tessarin/Design/TextHead.h"

#include <QFontMetricsF>
#include <QTextLayout>

#include <algorithm>

namespace tessarin {

QStringList wrappedLines(const QString& fullText, const QFont& font, double width, const LineWrapping& wrapping)
{
    QString text = shownText(fullText);
    if (wrapping.keepLineBreaks)
        text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(wrapModeFor(text));
    layout.setTextOption(option);
    const QFontMetricsF metrics(font);
    const bool limited = wrapping.maxLines > 0;
    QStringList lines;
    bool more = false;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max(width, 1.0));
        if (limited && lines.size() == wrapping.maxLines) {
            more = true;
            break;
        }
        if (limited && wrapping.lastLine == LineWrapping::LastLine::restElided && lines.size() == wrapping.maxLines - 1) {
            lines.append(metrics.elidedText(text.mid(line.textStart()).simplified(), Qt::ElideRight, width));
            break;
        }
        QString part = text.mid(line.textStart(), line.textLength());
        if (wrapping.keepLineBreaks && part.endsWith(QChar::LineSeparator))
            part.chop(1);
        lines.append(wrapping.trimLines ? part.trimmed() : part);
    }
    layout.endLayout();
    if (more && !lines.isEmpty())
        lines.last() = metrics.elidedText(lines.last() + QChar(0x2026), Qt::ElideRight, width);
    return lines;
}

} // namespace tessarin

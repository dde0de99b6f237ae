#include "Tessarin/Chat/Timeline/LineLimitedText.h"

#include "Tessarin/Design/FillingHead.h"
#include "Tessarin/Design/LineBreaks.h"
#include "Tessarin/Design/TextHead.h"

#include <QPainter>
#include <QTextLayout>

#include <optional>

namespace tessarin {

LineLimitedText::LineLimitedText(QString text, int maximumLines, QWidget* parent)
    : QWidget(parent), m_text(std::move(text)), m_maximumLines(std::max(1, maximumLines))
{
    setAccessibleName(m_text);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void LineLimitedText::setColor(const QColor& color)
{
    m_color = color;
    update();
}

namespace {

// The first `maximumLines` lines of `flat` at `width`, the last one the rest elided. When `flat`
// is only a head of the text, none unless they are the lines the whole text would show.
std::optional<QStringList> linesOf(const QString& flat, bool whole, const QFont& font, QTextOption::WrapMode wrapMode,
                                   int maximumLines, int width)
{
    struct Span {
        qsizetype start, length;
    };
    QList<Span> spans;
    QTextLayout layout(flat, font);
    QTextOption option;
    option.setWrapMode(wrapMode);
    layout.setTextOption(option);
    layout.beginLayout();
    // In a head, two lines beyond the last shown: where that one breaks no longer depends on what follows.
    const int wanted = whole ? maximumLines : maximumLines + 2;
    for (int n = 0; n < wanted; ++n) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(std::max(1, width));
        spans.append({line.textStart(), line.textLength()});
    }
    layout.endLayout();
    if (!whole && spans.size() < wanted)
        return std::nullopt;
    QStringList lines;
    const QFontMetrics metrics(font);
    for (int n = 0; n < std::min<qsizetype>(spans.size(), maximumLines); ++n) {
        const Span span = spans[n];
        QString part = flat.mid(span.start, span.length);
        if (n == maximumLines - 1 && span.start + span.length < flat.size()) {
            // A head's rest is elided where the whole rest would be, unless it kept nearly all of it.
            const QString rest = flat.mid(span.start).replace(QChar::LineSeparator, QLatin1Char(' '));
            part = metrics.elidedText(rest, Qt::ElideRight, std::max(1, width));
            if (!whole && part.size() + headMargin > rest.size())
                return std::nullopt;
        }
        lines.append(part.replace(QChar::LineSeparator, QString()).trimmed());
    }
    return lines;
}

} // namespace

QStringList LineLimitedText::visibleLines(int width) const
{
    if (m_kept && m_kept->width == width && m_kept->font == font())
        return m_kept->lines;
    QString flat = linePreview(m_text);
    flat.replace(QLatin1Char('\n'), QChar::LineSeparator);
    // Decided on the whole preview: a head of it can lack the long word that makes it wrap anywhere.
    const QTextOption::WrapMode wrapMode = wrapModeFor(flat);
    const qsizetype filling = lengthFilling(QFontMetrics(font()), flat, double(std::max(1, width)) * (m_maximumLines + 2));
    QStringList lines;
    tryHeads(flat, filling, [&](const QString& head, bool whole) {
        std::optional<QStringList> shown = linesOf(head, whole, font(), wrapMode, m_maximumLines, width);
        if (shown)
            lines = std::move(*shown);
        return shown.has_value();
    });
    m_kept = KeptLines{width, font(), lines};
    return lines;
}

int LineLimitedText::heightForWidth(int width) const
{
    const int lines = std::max<qsizetype>(1, visibleLines(width).size());
    return lines * QFontMetrics(font()).lineSpacing();
}

QSize LineLimitedText::sizeHint() const
{
    const QFontMetrics metrics(font());
    return {std::min(advanceUpTo(metrics, m_text, 420) + 1, 420), metrics.lineSpacing()};
}

QSize LineLimitedText::minimumSizeHint() const
{
    return {20, QFontMetrics(font()).lineSpacing()};
}

void LineLimitedText::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(m_color.isValid() ? m_color : palette().color(QPalette::WindowText));
    const QFontMetrics metrics(font());
    int y = metrics.ascent();
    for (const QString& line : visibleLines(width())) {
        m_shaped.drawWhole(painter, font(), line, QPointF(0, y));
        y += metrics.lineSpacing();
    }
}

} // namespace tessarin

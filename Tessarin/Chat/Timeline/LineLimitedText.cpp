#include "Tessarin/Chat/Timeline/LineLimitedText.h"

#include "Tessarin/Design/FillingHead.h"
#include "Tessarin/Design/LineBreaks.h"
#include "Tessarin/Design/TextHead.h"

#include <QPainter>
#include <QTextLayout>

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

// The first `maximumLines` lines of `flat` at `width`, the last one the rest elided. `settled`:
// were `flat` a head of a longer text, the lines would be the same in the whole text.
QStringList linesOf(const QString& flat, const QFont& font, QTextOption::WrapMode wrapMode, int maximumLines, int width,
                    bool& settled)
{
    QStringList lines;
    QTextLayout layout(flat, font);
    QTextOption option;
    option.setWrapMode(wrapMode);
    layout.setTextOption(option);
    layout.beginLayout();
    const QFontMetrics metrics(font);
    bool elidedWithRoom = false;
    int linesBeyond = 0;
    // Two lines beyond the last shown: where the shown ones break no longer depends on what follows.
    for (int n = 0; n < maximumLines + 2; ++n) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(std::max(1, width));
        if (n >= maximumLines) {
            ++linesBeyond;
            continue;
        }
        QString part = flat.mid(line.textStart(), line.textLength());
        if (n == maximumLines - 1 && line.textStart() + line.textLength() < flat.size()) {
            const QString rest = flat.mid(line.textStart()).replace(QChar::LineSeparator, QLatin1Char(' '));
            part = metrics.elidedText(rest, Qt::ElideRight, std::max(1, width));
            elidedWithRoom = part.size() + headMargin <= rest.size();
        }
        lines.append(part.replace(QChar::LineSeparator, QString()).trimmed());
    }
    layout.endLayout();
    settled = linesBeyond == 2 && elidedWithRoom;
    return lines;
}

} // namespace

QStringList LineLimitedText::visibleLines(int width) const
{
    QString flat = linePreview(m_text);
    flat.replace(QLatin1Char('\n'), QChar::LineSeparator);
    // Decided on the whole preview: a head of it can lack the long word that makes it wrap anywhere.
    const QTextOption::WrapMode wrapMode = wrapModeFor(flat);
    const int perLine = std::max(1, width) / std::max(1, QFontMetrics(font()).averageCharWidth()) + 1;
    QStringList lines;
    tryHeads(flat, qsizetype(m_maximumLines + 2) * perLine + headMargin, [&](const QString& head, bool whole) {
        bool settled = false;
        lines = linesOf(head, font(), wrapMode, m_maximumLines, width, settled);
        return whole || settled;
    });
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
        painter.drawText(0, y, line);
        y += metrics.lineSpacing();
    }
}

} // namespace tessarin

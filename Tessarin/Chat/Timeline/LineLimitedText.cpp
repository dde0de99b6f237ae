#include "Tessarin/Chat/Timeline/LineLimitedText.h"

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

QStringList LineLimitedText::visibleLines(int width) const
{
    QStringList lines;
    QString flat = linePreview(m_text);
    flat.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(flat, font());
    QTextOption option;
    option.setWrapMode(wrapModeFor(flat));
    layout.setTextOption(option);
    layout.beginLayout();
    const QFontMetrics metrics(font());
    for (int n = 0; n < m_maximumLines; ++n) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(std::max(1, width));
        QString part = flat.mid(line.textStart(), line.textLength());
        if (n == m_maximumLines - 1 && line.textStart() + line.textLength() < flat.size())
            part = metrics.elidedText(flat.mid(line.textStart()).replace(QChar::LineSeparator, QLatin1Char(' ')),
                                      Qt::ElideRight, std::max(1, width));
        lines.append(part.replace(QChar::LineSeparator, QString()).trimmed());
    }
    layout.endLayout();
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
    return {std::min(metrics.horizontalAdvance(m_text) + 1, 420), metrics.lineSpacing()};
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

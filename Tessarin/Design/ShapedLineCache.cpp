#include "Tessarin/Design/ShapedLineCache.h"

#include "Tessarin/Design/FillingHead.h"
#include "Tessarin/Design/TextHead.h"

#include <QFontMetrics>
#include <QPainter>
#include <QRect>

namespace tessarin {

ShapedLineCache::ShapedLineCache(int capacity)
    : m_lines(capacity)
{
}

const QTextLayout& ShapedLineCache::line(const QFont& font, const QString& text, int width, bool boxed)
{
    // Only the preview's head shows, and a hostile name may be 100,000 characters long: the key
    // holds the head.
    const QString head = linePreview(text);
    const QString key = font.key() + QLatin1Char('\x1f') + QString::number(width)
        + (boxed ? QLatin1Char('b') : QLatin1Char('p')) + head;
    if (const QTextLayout* kept = m_lines.object(key))
        return *kept;
    auto* layout = new QTextLayout(elidedLine(QFontMetrics(font), head, width), font);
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
                           const QPointF& baseline)
{
    const QTextLayout& layout = line(font, text, width, false);
    if (layout.lineCount() == 0)
        return;
    layout.draw(&painter, QPointF(baseline.x(), baseline.y() - layout.lineAt(0).ascent()));
}

void ShapedLineCache::draw(QPainter& painter, const QFont& font, const QString& text, const QRect& box)
{
    const QTextLayout& layout = line(font, text, box.width(), true);
    if (layout.lineCount() == 0)
        return;
    const QTextLine first = layout.lineAt(0);
    // Centred on the line's height, as drawText centres it.
    layout.draw(&painter, QPointF(box.x(), box.y() + (box.height() - first.height()) / 2));
}

} // namespace tessarin

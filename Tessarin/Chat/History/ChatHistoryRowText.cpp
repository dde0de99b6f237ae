#include "Tessarin/Chat/History/ChatHistoryRowText.h"

#include "Tessarin/Design/EmojiStandIns.h"

#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace tessarin {

ChatHistoryRowText::ChatHistoryRowText(const QString& text, const QFont& font, const ColorToken& token)
    : TokenLabel(text, font, token), m_advances(font), m_nextLines(new QTimer(this))
{
    setWordWrap(true);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_nextLines->setSingleShot(true);
    m_nextLines->setInterval(0);
    connect(m_nextLines, &QTimer::timeout, this, [this] {
        m_layout->layOutStep();
        if (m_layout->isComplete())
            settleHeight();
        else
            m_nextLines->start();
    });
}

int ChatHistoryRowText::textWidth(int width) const
{
    const QMargins margins = contentsMargins();
    return std::max(1, width - margins.left() - margins.right());
}

int ChatHistoryRowText::textHeight(int textWidth) const
{
    if (m_layout && m_layoutWidth == textWidth)
        return m_layoutHeight;
    // Layouts ask again and again at the same width.
    if (m_estimateWidth != textWidth) {
        const qsizetype lines = estimatedLines(text(), m_advances, textWidth);
        m_estimateWidth = textWidth;
        m_estimateHeight = int(std::ceil(double(lines) * QFontMetricsF(font()).height()));
    }
    return m_estimateHeight;
}

bool ChatHistoryRowText::isLaidOut() const
{
    return m_picture || (m_layout && m_layoutWidth == textWidth(width()));
}

bool ChatHistoryRowText::isLaidOutWhole() const
{
    return m_picture || (isLaidOut() && m_layout->isComplete());
}

int ChatHistoryRowText::laidOutHeight() const
{
    const QTextLayout& lines = m_layout->layout();
    if (m_layout->isComplete())
        return int(std::ceil(lines.boundingRect().height()));
    // The rest's lines as tall as those laid out: a line of ideographs drawn from a fallback font
    // is taller than the font's own, and 5,000 of them were estimated 1,300 pixels short.
    const qsizetype rest = estimatedLines(lines.text().mid(m_layout->laidOutLength()), m_advances, m_layoutWidth);
    const double lineHeight =
        lines.lineCount() > 0 ? m_layout->laidOutHeight() / lines.lineCount() : QFontMetricsF(font()).height();
    return int(std::ceil(m_layout->laidOutHeight() + double(rest) * lineHeight));
}

void ChatHistoryRowText::settleHeight()
{
    const int height = laidOutHeight();
    if (height == m_layoutHeight)
        return;
    m_layoutHeight = height;
    updateGeometry();
}

bool ChatHistoryRowText::layOut()
{
    if (isLaidOut())
        return false;
    const int width = textWidth(this->width());
    const int asked = textHeight(width);
    // A line break in the text starts a line, as a label draws it.
    QString shown = text();
    shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
    m_layout = std::make_unique<IncrementalWrappedLayout>(shown, font(), width, QList<QTextLayout::FormatRange>(),
                                                          ColourEmoji::asStandIns);
    m_layoutWidth = width;
    m_layout->layOutStep();
    m_layoutHeight = laidOutHeight();
    if (m_layout->isComplete())
        m_nextLines->stop();
    else
        m_nextLines->start();
    if (m_layoutHeight == asked)
        return false;
    updateGeometry();
    return true;
}

void ChatHistoryRowText::dropLayout()
{
    m_nextLines->stop();
    m_layout.reset();
    m_layoutWidth = -1;
}

void ChatHistoryRowText::showPicture(const QPixmap& picture)
{
    m_picture = true;
    dropLayout();
    // A word-wrapped label measures its height from its text, even once it shows a picture.
    setWordWrap(false);
    setPixmap(picture);
}

int ChatHistoryRowText::heightForWidth(int width) const
{
    if (m_picture)
        return TokenLabel::heightForWidth(width);
    const QMargins margins = contentsMargins();
    return textHeight(textWidth(width)) + margins.top() + margins.bottom();
}

QSize ChatHistoryRowText::sizeHint() const
{
    if (m_picture)
        return TokenLabel::sizeHint();
    // As wide as the text on one line up to about eighty letters, as a wrapping label asks.
    const QMargins margins = contentsMargins();
    double advance = 0;
    for (const QChar c : text())
        advance += m_advances.of(c);
    const int width = int(std::ceil(std::min(advance, 80 * m_advances.narrow))) + margins.left() + margins.right();
    return {width, heightForWidth(width)};
}

QSize ChatHistoryRowText::minimumSizeHint() const
{
    if (m_picture)
        return TokenLabel::minimumSizeHint();
    const QMargins margins = contentsMargins();
    return {1 + margins.left() + margins.right(), fontMetrics().height() + margins.top() + margins.bottom()};
}

void ChatHistoryRowText::paintEvent(QPaintEvent* event)
{
    if (m_picture)
        return TokenLabel::paintEvent(event);
    // Shown, so laid out; the window has done so already unless it is drawn outside a list.
    layOut();
    // A row of thousands of lines is drawn only where it shows: drawing every line of a
    // 10,000-letter word took 64 ms at each repaint of the window.
    const QPointF origin = contentsRect().topLeft();
    const QRectF shown = QRectF(event->rect()).translated(-origin);
    if (!m_layout->isComplete()) {
        m_layout->layOutTo(shown.bottom());
        if (m_layout->isComplete())
            settleHeight();
    }
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    m_layout->layout().draw(&painter, origin, {}, shown);
    drawStandInEmoji(painter, origin, m_layout->layout(), shown);
}

void ChatHistoryRowText::changeEvent(QEvent* event)
{
    TokenLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        m_advances = TextAdvances(font());
        dropLayout();
        m_estimateWidth = -1;
    }
}

} // namespace tessarin

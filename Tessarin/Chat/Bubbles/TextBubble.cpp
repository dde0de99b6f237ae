/*
 * Draws a rounded fill behind a child text widget and sizes itself from that child. The padding
 * added around the text in sizeForWidth is the padding taken off again in resizeEvent, so the text
 * gets the size it asked for; a change to one needs the same change in the other.
 */
#include "Tessarin/Chat/Bubbles/TextBubble.h"

#include <QPainter>
#include <QPainterPath>

namespace tessarin {

TextBubble::TextBubble(SelectableMessageText::Content content, QColor fill, QWidget* parent)
    : BubblePart(parent), m_text(new SelectableMessageText(std::move(content), this)), m_fill(std::move(fill))
{
    setAttribute(Qt::WA_TranslucentBackground);
}

void TextBubble::update(SelectableMessageText::Content content, QColor fill)
{
    m_text->update(std::move(content));
    if (m_fill != fill) {
        m_fill = std::move(fill);
        // Qualified because this class's own update hides the repaint call.
        QWidget::update();
    }
    // Asked for even when the fill is unchanged, as new text can need another size.
    updateGeometry();
}

QSize TextBubble::sizeForWidth(int limit) const
{
    const QSize text = m_text->sizeForWidth(limit - 2 * horizontalPadding);
    return {text.width() + 2 * horizontalPadding, text.height() + 2 * verticalPadding};
}

void TextBubble::resizeEvent(QResizeEvent*)
{
    m_text->setGeometry(rect().adjusted(horizontalPadding, verticalPadding, -horizontalPadding, -verticalPadding));
}

void TextBubble::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    painter.fillPath(path, m_fill);
}

} // namespace tessarin

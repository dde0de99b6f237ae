#pragma once

#include "Tessarin/Chat/Bubbles/BubblePart.h"
#include "Tessarin/Chat/Bubbles/SelectableMessageText.h"

namespace tessarin {

// Selectable text padded by 12 and 8 points on a rounded fill: the body of a text message
// (its tail is drawn by the bubble) and the caption under attachments.
class TextBubble : public BubblePart {
    Q_OBJECT
public:
    static constexpr int horizontalPadding = 12;
    static constexpr int verticalPadding = 8;
    static constexpr int cornerRadius = 6;

    TextBubble(SelectableMessageText::Content content, QColor fill, QWidget* parent = nullptr);

    void update(SelectableMessageText::Content content, QColor fill);
    SelectableMessageText* text() const { return m_text; }
    QColor fill() const { return m_fill; }
    QSize sizeForWidth(int limit) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    SelectableMessageText* m_text;
    QColor m_fill;
};

} // namespace tessarin

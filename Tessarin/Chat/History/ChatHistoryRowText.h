#pragma once

#include "Tessarin/Design/EstimatedLines.h"
#include "Tessarin/Design/PlainLabel.h"

#include <QTextLayout>

#include <memory>

namespace tessarin {

// The text of a history row, or the picture shown instead. Its height is estimated from the
// text's length until the row comes into view and the window lays it out (layOut): shaping
// every row of a page of long texts to learn its height held the window for a fifth of a second.
class ChatHistoryRowText : public TokenLabel {
public:
    ChatHistoryRowText(const QString& text, const QFont& font, const ColorToken& token);

    // Lays the text out at the current width, once a width; true when that changes the height
    // the row asks for (the row's layout is told).
    bool layOut();
    // Laid out at the current width: its height is the text's own, not an estimate.
    bool isLaidOut() const;
    void showPicture(const QPixmap& picture);

    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    int textWidth(int width) const;
    int textHeight(int textWidth) const;

    bool m_picture = false;
    TextAdvances m_advances;
    std::unique_ptr<QTextLayout> m_layout;
    int m_layoutWidth = -1;
    int m_layoutHeight = 0;
    mutable int m_estimateWidth = -1;
    mutable int m_estimateHeight = 0;
};

} // namespace tessarin

#pragma once

#include "Tessarin/Design/EstimatedLines.h"
#include "Tessarin/Design/IncrementalWrappedLayout.h"
#include "Tessarin/Design/PlainLabel.h"

#include <memory>

class QTimer;

namespace tessarin {

// The text of a history row, or the picture shown instead. Its height is estimated from the
// text's length until the row comes into view and the window lays it out (layOut): shaping
// every row of a page of long texts to learn its height held the window for a fifth of a second.
// A text of thousands of lines is laid out a part at a time, what a paint shows first.
class ChatHistoryRowText : public TokenLabel {
public:
    ChatHistoryRowText(const QString& text, const QFont& font, const ColorToken& token);

    // Lays the text out at the current width, once a width: its start at once, the rest in the
    // event loop's next turns; true when that changes the height the row asks for (the row's
    // layout is told, and told again if the whole text's height differs from the one asked).
    bool layOut();
    // Laid out, or being laid out, at the current width: its lines no longer move.
    bool isLaidOut() const;
    // All of it laid out at the current width: its height is the text's own, not an estimate.
    bool isLaidOutWhole() const;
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
    // The height of the lines laid out, and until all are, the rest's estimated.
    int laidOutHeight() const;
    // Takes the whole text's height once the last lines are laid out.
    void settleHeight();
    void dropLayout();

    bool m_picture = false;
    TextAdvances m_advances;
    std::unique_ptr<IncrementalWrappedLayout> m_layout;
    QTimer* m_nextLines;
    int m_layoutWidth = -1;
    int m_layoutHeight = 0;
    mutable int m_estimateWidth = -1;
    mutable int m_estimateHeight = 0;
};

} // namespace tessarin

#pragma once

#include "Tessarin/Design/PlainLabel.h"

#include <QStringList>

namespace tessarin {

// A plain label of as many lines as its text takes at its width, wrapped at words and, where a
// word is longer than a line (a tag or a remark without spaces), inside that word: a label that
// wraps at words only cut such a word at its edge. It gives way down to one letter's width and
// keeps its text as given.
class WrappingLabel : public TokenLabel {
public:
    WrappingLabel(const QString& text, const QFont& font, const ColorToken& token);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The lines as they are drawn at the label's width.
    QStringList shownLines() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QStringList linesAt(int textWidth) const;
};

} // namespace tessarin

#pragma once

#include "Tessarin/Design/PlainLabel.h"

namespace tessarin {

// A plain label of one line that ends in "…" where its room ends: a plain label of one line asks
// for its whole text's width, so a long name from a peer widened its window or pushed what
// stood beside it out of view. It asks for its text's width and gives way down to nothing.
class ElidedLineLabel : public TokenLabel {
public:
    ElidedLineLabel(const QString& text, const QFont& font, const ColorToken& token);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The text as it is drawn at the label's width.
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace tessarin

#pragma once

#include "Tessarin/Design/CutLine.h"

#include <QFont>
#include <QList>
#include <QString>
#include <QTextLayout>

#include <memory>
#include <optional>

class QPainter;
class QPointF;

namespace tessarin {

// One line of text shaped once for all its paints: a layout of one line drawn whole, or a piece
// of a layout's lines (see CutLine).
class ShapedLine {
public:
    explicit ShapedLine(std::shared_ptr<const QTextLayout> layout);
    explicit ShapedLine(CutLine piece);

    // `text` on one line elided to `width` as elidedLine elides it (no line breaks), laid out
    // once: only the head that fills the line is shaped, and the elided text is not shaped
    // again. `boxed` counts trailing spaces in its width, as a line drawn in a box does. None
    // where Qt's own elision is needed (see isPlainLeftToRight, and a font without "…").
    static std::optional<ShapedLine> elided(const QFont& font, const QString& text, double width, bool boxed);

    bool isEmpty() const;
    double ascent() const;
    double descent() const;
    // The advance without trailing spaces, unless the line counts them.
    double naturalWidth() const;
    double advance() const;
    // Drawn from the line's top-left corner; `marks` in their format (their foreground in a piece).
    void draw(QPainter& painter, const QPointF& topLeft, const QList<QTextLayout::FormatRange>& marks = {}) const;

private:
    std::shared_ptr<const QTextLayout> m_layout;
    std::optional<CutLine> m_piece;
};

} // namespace tessarin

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
class QRectF;

namespace tessarin {

// One line of text shaped once for all its paints: a layout of one line drawn whole, or a piece
// of a layout's lines (see CutLine).
class ShapedLine {
public:
    explicit ShapedLine(std::shared_ptr<const QTextLayout> layout);
    explicit ShapedLine(CutLine piece);

    // `text` laid out on one line as drawText lays it out; `boxed` counts trailing spaces in its
    // width, as a line drawn in a box does.
    static ShapedLine whole(const QFont& font, const QString& text, bool boxed);
    // `text` on one line elided to `width` as elidedLine elides it (no line breaks), laid out
    // once: only the head that fills the line is shaped, and the elided text is not shaped
    // again. `boxed` counts trailing spaces in its width, as a line drawn in a box does. None
    // where Qt's own elision is needed (see isPlainLeftToRight, and a font without "…").
    // `headLength`: the length of the first head laid out, when the caller knows it.
    static std::optional<ShapedLine> elided(const QFont& font, const QString& text, double width, bool boxed,
                                            std::optional<qsizetype> headLength = std::nullopt);

    // What the line shows, and where it starts in the text laid out.
    QString text() const;
    qsizetype start() const;
    bool isEmpty() const;
    double ascent() const;
    double descent() const;
    // The advance without trailing spaces, unless the line counts them.
    double naturalWidth() const;
    double advance() const;
    // Drawn from the line's top-left corner; `marks` in their format (their foreground in a piece).
    void draw(QPainter& painter, const QPointF& topLeft, const QList<QTextLayout::FormatRange>& marks = {}) const;
    // Drawn at the box's left, centred in its height (or at its foot), cut at the box's edges
    // where it stands out of it, as drawText draws a line in a box.
    void drawInBox(QPainter& painter, const QRectF& box, Qt::Alignment vertical = Qt::AlignVCenter,
                   const QList<QTextLayout::FormatRange>& marks = {}) const;

private:
    std::shared_ptr<const QTextLayout> m_layout;
    std::optional<CutLine> m_piece;
};

} // namespace tessarin

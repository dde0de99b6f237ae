#pragma once

#include <QFont>
#include <QList>
#include <QTextLayout>

#include <memory>
#include <optional>

class QPainter;
class QPointF;

namespace tessarin {

// A line drawn from a layout shaped once, in place of the same text elided and shaped again (a
// colour emoji costs a load of its picture at each shaping): the glyphs of text[start, end) as the
// layout's lines from `firstLine` placed them, one line's after the other's, then "…" (unless
// the piece is whole). The text is plain left to right (see isPlainLeftToRight), so its glyphs
// keep their places and forms.
class CutLine {
public:
    // None when the cut splits a ligature of the layout: the elided text shapes its part apart.
    static std::optional<CutLine> of(std::shared_ptr<const QTextLayout> layout, int firstLine, qsizetype start,
                                     qsizetype end, const QFont& font, bool ellipsis = true);

    // What the line shows: the kept text, and "…"; where the kept text starts in the layout's.
    QString text() const;
    qsizetype start() const { return m_start; }

    // The line's height above and below its baseline, as the elided text's own line has it.
    double ascent() const;
    double descent() const;
    // The advance of the kept part and "…".
    double width() const { return m_width; }
    // Drawn from the line's top-left corner in the painter's pen; the parts `marks` cover in their
    // format's foreground.
    void draw(QPainter& painter, const QPointF& topLeft, const QList<QTextLayout::FormatRange>& marks = {}) const;

private:
    CutLine(std::shared_ptr<const QTextLayout> layout, int firstLine, qsizetype start, qsizetype end,
            const QFont& font, bool ellipsis);
    // The advance of text[start, at) as drawn.
    double advanceTo(qsizetype at) const;

    std::shared_ptr<const QTextLayout> m_layout;
    int m_firstLine;
    qsizetype m_start;
    qsizetype m_end;
    // "…" after the kept part's last character, and after the last letter before it, whose script
    // picks the font of "…": shaped so, "…" stands where the elided text has it (kerned to a "T").
    // None for a whole piece.
    std::shared_ptr<QTextLayout> m_ellipsis;
    // Where "…" stands in it, and where it is drawn on the line.
    qsizetype m_ellipsisAt = 0;
    double m_ellipsisX = 0;
    double m_width = 0;
};

} // namespace tessarin

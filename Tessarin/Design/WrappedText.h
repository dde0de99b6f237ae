#pragma once

#include "Tessarin/Design/ShapedLine.h"
#include "Tessarin/Design/WrappedLines.h"

#include <QFont>
#include <QString>
#include <QStringList>
#include <QTextLayout>

#include <vector>

class QPainter;
class QRectF;

namespace tessarin {

// The lines wrappedLines gives, shaped once for both their texts and their drawing: a card laid
// out its text's head to break it, elided its last line from another shaping and shaped every
// line again to draw it, and Qt loads a colour emoji's picture again at every shaping. A text in
// the plain left-to-right scripts (see isPlainLeftToRight) is laid out once, its colour emoji as
// stand-ins (see layOutEmojiAsStandIns), so that only what the shown lines reach is shaped; the
// lines are drawn from that layout, the last elided where wrappedLines elides it. Any other text
// is wrapped by wrappedLines and each line shaped for its drawing.
class WrappedText {
public:
    WrappedText(const QString& text, const QFont& font, double width, const LineWrapping& wrapping = {});

    const QStringList& lines() const { return m_lines; }
    // Line `n` in `box`, as ShapedLineCache::drawWhole draws lines()[n] there; `marks` (ranges
    // of lines()[n]) in their format's foreground.
    void drawLine(QPainter& painter, qsizetype n, const QRectF& box,
                  const QList<QTextLayout::FormatRange>& marks = {}) const;

private:
    bool layOut(const QString& text, double width, const LineWrapping& wrapping);

    QFont m_font;
    QStringList m_lines;
    // One a line when laid out at once; otherwise each line is shaped when first drawn.
    mutable std::vector<ShapedLine> m_shaped;
};

} // namespace tessarin

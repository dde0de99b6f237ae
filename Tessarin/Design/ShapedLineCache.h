#pragma once

#include <QCache>
#include <QFont>
#include <QString>
#include <QTextLayout>

#include <memory>
#include <optional>

class QPainter;
class QPointF;
class QRect;
class QRectF;

namespace tessarin {

class ShapedLine;

// One-line texts elided to a width, shaped once and kept for the next paints, drawn as
// QPainter::drawText draws the same elided text. Text drawn as it is is shaped again at every
// paint, and Qt loads a colour emoji's bitmap again at every shaping (~0.1 ms an emoji). A text
// running left to right is elided and drawn from one layout, which shapes only what fills the
// line: measuring, eliding and shaping the elided text again shaped each emoji three times.
class ShapedLineCache {
public:
    explicit ShapedLineCache(int capacity = 256);
    ~ShapedLineCache();

    // The text elided to `width` (see elidedLine), its baseline starting at `baseline`, in the
    // painter's pen.
    // `marks` (ranges of `text`) are drawn in their format's foreground, also in an elided text's head.
    void draw(QPainter& painter, const QFont& font, const QString& text, int width, const QPointF& baseline,
              const QList<QTextLayout::FormatRange>& marks = {});
    // The text elided to the box's width, at its left and centred in its height (Qt::AlignLeft |
    // Qt::AlignVCenter), or at its foot (Qt::AlignBottom). It stays one line.
    void draw(QPainter& painter, const QFont& font, const QString& text, const QRect& box,
              Qt::Alignment vertical = Qt::AlignVCenter, const QList<QTextLayout::FormatRange>& marks = {});
    void draw(QPainter& painter, const QFont& font, const QString& text, const QRectF& box);
    // The text, not elided, centred in the box as drawText(box, Qt::AlignCenter, text) centres
    // it. It stays one line too.
    void drawCentred(QPainter& painter, const QFont& font, const QString& text, const QRectF& box);
    // The text elided to the box's width, centred in the box; one line.
    void drawElidedCentred(QPainter& painter, const QFont& font, const QString& text, const QRectF& box);
    // Lines already broken to their room, drawn whole as drawText draws them: from the baseline,
    // or at the box's left and centred in its height. In a box a line break left in a line
    // shows as a space, where drawText stacked the line's parts over each other.
    void drawWhole(QPainter& painter, const QFont& font, const QString& text, const QPointF& baseline);
    void drawWhole(QPainter& painter, const QFont& font, const QString& text, const QRect& box);
    void drawWhole(QPainter& painter, const QFont& font, const QString& text, const QRectF& box);
    // The text wrapped to the box's width from its top-left corner, as drawText(box,
    // Qt::TextWordWrap, text) draws it in a left-to-right painter: lines below the box are cut
    // off. The text is kept whole: the caller cuts it to what the box can show.
    void drawWrapped(QPainter& painter, const QFont& font, const QString& text, const QRect& box,
                     const QList<QTextLayout::FormatRange>& marks = {});

private:
    // In a box the line is laid out as drawText lays out a line it does not wrap: as wide as
    // can be, its trailing spaces counted. A width of notElided keeps the whole text.
    static constexpr int notElided = -1;
    const ShapedLine& line(const QFont& font, const QString& text, double width, bool boxed);
    // A kept text's key: the font's, the width, how it is laid out and the text.
    QString keyOf(const QFont& font, double width, QLatin1Char shape, const QString& text);
    static void drawCentredInBox(QPainter& painter, const ShapedLine& line, const QRectF& box);

    QCache<QString, ShapedLine> m_lines;
    QCache<QString, QTextLayout> m_wrapped;
    // The key of the font asked for last: a font's key writes all of it out as text, at every
    // paint, and most caches are painted in one or two fonts.
    std::optional<QFont> m_keyedFont;
    QString m_fontKey;
};

} // namespace tessarin

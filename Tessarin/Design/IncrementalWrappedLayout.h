#pragma once

#include "Tessarin/Design/EmojiStandIns.h"

#include <QFont>
#include <QList>
#include <QString>
#include <QTextLayout>

#include <memory>

namespace tessarin {

// A text laid out as wrappedLayout lays it out, some lines at a time: Qt shapes each line of a
// text on its own, and 5,000 short lines took 15 ms to lay out whole where a paint needs the few
// it shows. The lines laid out so far can be drawn at any time.
class IncrementalWrappedLayout {
public:
    IncrementalWrappedLayout(const QString& text, const QFont& font, double width,
                             const QList<QTextLayout::FormatRange>& formats = {},
                             ColourEmoji emoji = ColourEmoji::byQt);
    IncrementalWrappedLayout(const IncrementalWrappedLayout&) = delete;
    IncrementalWrappedLayout& operator=(const IncrementalWrappedLayout&) = delete;

    // Lays out lines until they reach `bottom`, measured from the text's top, or the text ends.
    void layOutTo(double bottom);
    // Lays out the next part of the text, a few milliseconds' worth of lines.
    void layOutStep();
    void layOutAll();
    bool isComplete() const { return m_complete; }
    // Where the lines laid out so far end: the next line's top and the next character.
    double laidOutHeight() const { return m_height; }
    qsizetype laidOutLength() const { return m_length; }
    const QTextLayout& layout() const { return *m_layout; }
    // The layout, complete: the rest of the text is laid out first.
    std::unique_ptr<QTextLayout> take();

private:
    // Lays out the next line; false at the text's end.
    bool layOutLine();

    std::unique_ptr<QTextLayout> m_layout;
    double m_width;
    double m_height = 0;
    qsizetype m_length = 0;
    bool m_complete = false;
};

} // namespace tessarin

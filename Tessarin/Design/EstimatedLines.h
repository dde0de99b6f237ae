#pragma once

#include <QFont>
#include <QString>

#include <limits>

namespace tessarin {

// A font's advances as a text's lines are estimated: an ideograph's and an average letter's.
struct TextAdvances {
    explicit TextAdvances(const QFont& font);
    // What `c` is taken to advance: an ideograph an em, anything else an average letter.
    double of(QChar c) const { return c.unicode() >= 0x2E80 ? wide : narrow; }
    double wide;
    double narrow;
};

// About how many lines, at most `maxLines`, a text takes at `width`, without shaping it: an
// ideograph is an em wide, any other character an average letter, and a line feed or a line
// separator starts a line. Shaping long texts only to learn their heights froze lists that hold
// many of them.
qsizetype estimatedLines(const QString& text, const TextAdvances& advances, double width,
                         qsizetype maxLines = std::numeric_limits<qsizetype>::max());

} // namespace tessarin

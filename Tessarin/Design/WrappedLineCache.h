#pragma once

#include "Tessarin/Design/WrappedText.h"

#include <QFont>
#include <QString>
#include <QStringList>

#include <deque>

namespace tessarin {

// The lines wrappedLines gives, shaped (see WrappedText) and kept for the next paints: a card
// repainted at every hover and scroll step wrapped and elided its peer's text again each time, a
// quarter of a second for a title of a few hundred emoji. A text, font, width or wrapping not
// kept is wrapped anew.
class WrappedLineCache {
public:
    explicit WrappedLineCache(int capacity = 4);

    // Valid until the next call.
    const WrappedText& text(const QString& text, const QFont& font, double width, const LineWrapping& wrapping = {});

private:
    struct Kept {
        QString text;
        QFont font;
        double width;
        LineWrapping wrapping;
        WrappedText lines;
    };
    int m_capacity;
    // The newest first.
    std::deque<Kept> m_kept;
};

} // namespace tessarin

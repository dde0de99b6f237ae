#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

namespace tessarin {

// How a painted text is broken into lines.
struct LineWrapping {
    // At most this many lines; 0: as many as the text takes.
    int maxLines = 0;
    // How the last line allowed shows that more text follows.
    enum class LastLine {
        // The whole rest of the text, its spaces simplified, elided to the width.
        restElided,
        // The line as it was laid out, with "…" and elided to the width.
        ellipsisAdded,
    };
    LastLine lastLine = LastLine::restElided;
    // A line break in the text starts a new line; otherwise it flows with the words.
    bool keepLineBreaks = false;
    // Spaces at both ends of each line are dropped.
    bool trimLines = false;

    bool operator==(const LineWrapping&) const = default;
};

// The lines `text` takes at `width`, wrapped at word boundaries and breaking words too long for
// a line, or anywhere in a text holding a run no line can hold (see wrapModeFor). A text of any
// length is cut to the shown bound first: only its start can reach the lines shown, and laying
// out all of a peer's megabytes would freeze the window.
QStringList wrappedLines(const QString& text, const QFont& font, double width, const LineWrapping& wrapping = {});

} // namespace tessarin

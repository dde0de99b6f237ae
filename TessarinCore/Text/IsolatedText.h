#pragma once

#include <QString>

namespace tessarin {

// A peer's text (a name) set inside one of our sentences, as a unit of its own direction, when it
// holds right-to-left letters or direction controls: an override in a name (U+202E) otherwise runs
// on to the end of the line and turns our own words after it around. The two marks added are not
// drawn; right-to-left names still read right to left, and other texts stay as they are. The
// text's own isolate marks go, so a stray closing one cannot end ours early.
inline QString isolated(const QString& text)
{
    for (const QChar c : text) {
        switch (c.direction()) {
        case QChar::DirR:
        case QChar::DirAL:
        case QChar::DirLRE:
        case QChar::DirRLE:
        case QChar::DirLRO:
        case QChar::DirRLO:
        case QChar::DirPDF:
        case QChar::DirLRI:
        case QChar::DirRLI:
        case QChar::DirFSI:
        case QChar::DirPDI: {
            QString inner = text;
            inner.removeIf([](QChar m) { return m.unicode() >= 0x2066 && m.unicode() <= 0x2069; });
            return QChar(0x2068) + inner + QChar(0x2069);
        }
        default:
            break;
        }
    }
    return text;
}

} // namespace tessarin

#include "TessarinStorage/ChatStore/UserCharacters.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <limits>

namespace tessarin::UserCharacters {

namespace {
// Position just after the `limit`-th character, or the text's length when it is shorter.
qsizetype boundaryAfter(const QString& text, qsizetype limit, qsizetype* counted)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype characters = 0;
    qsizetype position = 0;
    while (characters < limit) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0)
            break;
        position = next;
        ++characters;
    }
    if (counted)
        *counted = characters;
    return position;
}
} // namespace

qsizetype count(const QString& text)
{
    qsizetype counted = 0;
    boundaryAfter(text, std::numeric_limits<qsizetype>::max(), &counted);
    return counted;
}

QString left(const QString& text, qsizetype limit) { return text.left(boundaryAfter(text, limit, nullptr)); }

QString headWithin(const QString& text, qsizetype units)
{
    if (text.size() <= units)
        return text;
    qsizetype end = std::max<qsizetype>(units, 0);
    if (end > 0) {
        // Whether a character ends at the limit depends on the code point after it, never on more.
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.constData(), std::min(text.size(), end + 2));
        finder.setPosition(end);
        const qsizetype boundary = finder.isAtBoundary() ? end : finder.toPreviousBoundary();
        if (boundary > 0)
            end = boundary;
        else if (text.at(end - 1).isHighSurrogate())
            --end;
    }
    return text.left(end);
}

} // namespace tessarin::UserCharacters

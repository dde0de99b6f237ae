#include "TessarinStorage/ChatStore/UserCharacters.h"

#include <QTextBoundaryFinder>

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

} // namespace tessarin::UserCharacters

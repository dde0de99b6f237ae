#include "Tessarin/Design/TextHead.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace tessarin {

QString textHead(const QString& text, qsizetype limit, bool ellipsis)
{
    if (text.size() <= limit)
        return text;
    qsizetype end = std::max<qsizetype>(limit, 0);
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
    QString head = text.left(end);
    if (ellipsis)
        head += QChar(0x2026);
    return head;
}

} // namespace tessarin

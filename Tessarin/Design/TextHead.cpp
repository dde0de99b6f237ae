#include "Tessarin/Design/TextHead.h"

namespace tessarin {

QString textHead(const QString& text, qsizetype limit, bool ellipsis)
{
    if (text.size() <= limit)
        return text;
    qsizetype end = limit;
    if (end > 0 && text.at(end - 1).isHighSurrogate())
        --end;
    QString head = text.left(end);
    if (ellipsis)
        head += QChar(0x2026);
    return head;
}

} // namespace tessarin

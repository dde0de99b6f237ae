#include "Tessarin/Design/TextHead.h"

#include "TessarinStorage/ChatStore/UserCharacters.h"

namespace tessarin {

QString textHead(const QString& text, qsizetype limit, bool ellipsis)
{
    if (text.size() <= limit)
        return text;
    QString head = UserCharacters::headWithin(text, limit);
    if (ellipsis)
        head += QChar(0x2026);
    return head;
}

} // namespace tessarin

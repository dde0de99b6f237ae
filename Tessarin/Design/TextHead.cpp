#include "Tessarin/Design/TextHead.h"

#include "TessarinStorage/ChatStore/UserCharacters.h"

namespace tessarin {

namespace {
// The blocks the colour emoji font draws from (pictographs, dingbats, arrows and shapes with an
// emoji form, regional indicators, tags), and the selector and keycap that turn a letter or a
// digit into an emoji.
bool drawnAsEmoji(char32_t c)
{
    return (c >= 0x1F000 && c <= 0x1FAFF) || (c >= 0xE0020 && c <= 0xE007F) || (c >= 0x2190 && c <= 0x21FF)
        || (c >= 0x2300 && c <= 0x23FF) || (c >= 0x25A0 && c <= 0x27BF) || (c >= 0x2934 && c <= 0x2935)
        || (c >= 0x2B00 && c <= 0x2BFF) || c == 0x203C || c == 0x2049 || c == 0x2122 || c == 0x2139
        || c == 0x24C2 || c == 0x3030 || c == 0x303D || c == 0x3297 || c == 0x3299 || c == 0xFE0F || c == 0x20E3;
}
} // namespace

qsizetype unitsWithinCost(const QString& text, qsizetype limit)
{
    qsizetype cost = 0;
    qsizetype at = 0;
    while (at < text.size()) {
        char32_t c = text.at(at).unicode();
        qsizetype units = 1;
        if (QChar::isHighSurrogate(c) && at + 1 < text.size() && text.at(at + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text.at(at), text.at(at + 1));
            units = 2;
        }
        cost += drawnAsEmoji(c) ? emojiCharacterCost : units;
        if (cost > limit)
            break;
        at += units;
    }
    return at;
}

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

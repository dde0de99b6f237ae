/*
 * Cuts down the shaping a text layout has to do and finds where its result can be reused. One
 * function gives a layout's colour emoji formats of their own, so that they become separate items.
 * Two others serve cutting a line without shaping it again: a scan that accepts only text whose
 * letters keep their forms, and a search that walks graphemes against advances the caller
 * supplies. Nothing is kept between calls.
 */
#include "Tessarin/Design/LazyShaping.h"

#include <QTextBoundaryFinder>

#include <cmath>

namespace tessarin {

namespace {

bool startsColourEmoji(const QString& text, qsizetype at)
{
    if (at + 1 >= text.size() || !text.at(at).isHighSurrogate() || !text.at(at + 1).isLowSurrogate())
        return false;
    return isColourEmojiCharacter(QChar::surrogateToUcs4(text.at(at), text.at(at + 1)));
}

} // namespace

bool isColourEmojiCharacter(char32_t c)
{
    return c >= firstColourEmoji && c <= lastColourEmoji;
}

double inLayoutUnits(double width)
{
    // For 10.01 the floor gets 641.14, so the result is 641 / 64 = 10.015625.
    return std::floor(width * 64 + 0.5) / 64;
}

void shapeEmojiApart(QTextLayout& layout, const QList<QTextLayout::FormatRange>& formats)
{
    const QString& text = layout.text();
    QList<QTextLayout::FormatRange> items;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype at = 0; at < text.size();) {
        // The finder is set to `at` anew each turn; when it finds no later boundary the text's end
        // is taken, so the loop always moves on.
        graphemes.setPosition(int(at));
        qsizetype next = graphemes.toNextBoundary();
        if (next <= at)
            next = text.size();
        // Only the grapheme's first character is tested, so a joined or toned sequence gets one
        // range. "😀a😀" has size 5 and gets ranges at 0 and 3, each 2 long.
        if (startsColourEmoji(text, at))
            items.append({int(at), int(next - at), QTextCharFormat()});
        at = next;
    }
    if (items.isEmpty() && formats.isEmpty())
        return;
    // Formats given later win where they overlap the empty ones.
    layout.setFormats(items + formats);
}

bool isPlainLeftToRight(const QString& text)
{
    for (qsizetype at = 0; at < text.size(); ++at) {
        char32_t c = text.at(at).unicode();
        if (text.at(at).isHighSurrogate() && at + 1 < text.size() && text.at(at + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text.at(at), text.at(at + 1));
            // The low half was judged with its high half, so it is skipped.
            ++at;
        }
        switch (QChar::direction(c)) {
        case QChar::DirR:
        case QChar::DirAL:
        case QChar::DirAN:
        case QChar::DirLRE:
        case QChar::DirLRO:
        case QChar::DirRLE:
        case QChar::DirRLO:
        case QChar::DirPDF:
        case QChar::DirLRI:
        case QChar::DirRLI:
        case QChar::DirFSI:
        case QChar::DirPDI:
            return false;
        default:
            break;
        }
        switch (QChar::script(c)) {
        case QChar::Script_Common:
        case QChar::Script_Inherited:
        case QChar::Script_Latin:
        case QChar::Script_Greek:
        case QChar::Script_Cyrillic:
        case QChar::Script_Han:
        case QChar::Script_Hiragana:
        case QChar::Script_Katakana:
        case QChar::Script_Hangul:
        case QChar::Script_Bopomofo:
            break;
        default:
            return false;
        }
    }
    return true;
}

std::optional<qsizetype> elidedEnd(const QString& text, qsizetype from, qsizetype to, double width, double ellipsis,
                                   const std::function<std::optional<double>(qsizetype at)>& advanceTo)
{
    const double available = inLayoutUnits(width) - ellipsis;
    if (available < 0)
        return std::nullopt;
    // As Qt does: whole graphemes while the advance stays under what leaves room for "…".
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    // `end` trails `next` by one grapheme, so the one that reaches the limit is left out. With 20
    // available and graphemes 8 wide, 8 and 16 pass, 24 stops the loop and two graphemes stay.
    qsizetype end = from;
    qsizetype next = from;
    double advance = 0;
    do {
        end = next;
        graphemes.setPosition(int(next));
        next = graphemes.toNextBoundary();
        if (next <= end)
            next = text.size();
        const std::optional<double> reached = advanceTo(next);
        if (!reached)
            return std::nullopt;
        advance = *reached;
    } while (next < to && advance < available);
    // Qt joins "…" to a letter that joins the next (Mongolian, say): not drawn from a layout.
    qsizetype after = end;
    while (after < text.size() && text.at(after) == QChar(0x200D))
        ++after;
    if (after < text.size()) {
        const QChar::JoiningType joining = text.at(after).joiningType();
        if (joining != QChar::Joining_None && joining != QChar::Joining_Transparent)
            return std::nullopt;
    }
    return end;
}

} // namespace tessarin

#include "TessarinCore/Text/VisibleName.h"

#include "TessarinCore/Text/DirectionControls.h"

#include <QChar>
#include <QList>

namespace tessarin {

namespace {

constexpr char32_t zeroWidthNonJoiner = 0x200C;
constexpr char32_t zeroWidthJoiner = 0x200D;
constexpr char32_t arabicLetterMark = 0x061C;
constexpr char32_t blackFlag = 0x1F3F4;
constexpr char32_t combiningKeycap = 0x20E3;

bool between(char32_t c, char32_t first, char32_t last)
{
    return c >= first && c <= last;
}

// Close to Unicode's Extended_Pictographic: what an emoji sequence is built of.
bool pictographic(char32_t c)
{
    return c == 0x00A9 || c == 0x00AE || c == 0x203C || c == 0x2049 || c == 0x2122 || c == 0x2139
        || between(c, 0x2190, 0x21FF) || between(c, 0x2300, 0x23FF) || c == 0x24C2 || between(c, 0x25A0, 0x27BF)
        || between(c, 0x2934, 0x2935) || between(c, 0x2B00, 0x2BFF) || c == 0x3030 || c == 0x303D || c == 0x3297
        || c == 0x3299 || between(c, 0x1F000, 0x1FAFF);
}

bool keycapBase(char32_t c)
{
    return between(c, '0', '9') || c == '#' || c == '*';
}

bool skinTone(char32_t c)
{
    return between(c, 0x1F3FB, 0x1F3FF);
}

bool tag(char32_t c)
{
    return between(c, 0xE0020, 0xE007F);
}

bool variationSelector(char32_t c)
{
    return between(c, 0xFE00, 0xFE0F) || between(c, 0xE0100, 0xE01EF);
}

bool mongolianVariant(char32_t c)
{
    return between(c, 0x180B, 0x180F);
}

// Scripts whose letters change shape across a joiner or non-joiner (cursive joining, conjuncts).
bool joiningScript(QChar::Script script)
{
    switch (script) {
    case QChar::Script_Arabic:
    case QChar::Script_Syriac:
    case QChar::Script_Nko:
    case QChar::Script_Mongolian:
    case QChar::Script_Devanagari:
    case QChar::Script_Bengali:
    case QChar::Script_Gurmukhi:
    case QChar::Script_Gujarati:
    case QChar::Script_Oriya:
    case QChar::Script_Tamil:
    case QChar::Script_Telugu:
    case QChar::Script_Kannada:
    case QChar::Script_Malayalam:
    case QChar::Script_Sinhala:
    case QChar::Script_Khmer:
    case QChar::Script_Myanmar:
        return true;
    default:
        return false;
    }
}

// Characters that draw nothing without being format characters, as Unicode lists them among the
// default-ignorable code points; the variation selectors and Mongolian ones are judged apart.
bool ignorable(char32_t c)
{
    return c == 0x00AD || c == 0x034F || c == 0x115F || c == 0x1160 || c == 0x17B4 || c == 0x17B5 || c == 0x3164
        || c == 0xFFA0 || between(c, 0x2060, 0x206F) || between(c, 0xE0000, 0xE0FFF);
}

bool lineBreakOrSpaceControl(char32_t c)
{
    return between(c, 0x09, 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// Whether a UTF-16 unit may begin something this function changes; names without any such unit
// (nearly all of them) are returned untouched.
bool mayChange(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= 0x20 && u < 0x7F)
        return false;
    return u < 0x20 || between(u, 0x7F, 0x9F) || c.isSurrogate() || c.category() == QChar::Other_Format
        || ignorable(u) || variationSelector(u) || mongolianVariant(u) || u == 0x2028 || u == 0x2029;
}

bool sameJoiningScript(char32_t before, char32_t after)
{
    const QChar::Script script = QChar::script(before);
    return joiningScript(script) && QChar::script(after) == script;
}

} // namespace

QString visibleName(const QString& name)
{
    bool changes = false;
    for (const QChar c : name) {
        if (mayChange(c)) {
            changes = true;
            break;
        }
    }
    if (!changes)
        return name;

    const QList<uint> scalars = name.toUcs4();
    QList<char32_t> kept;
    kept.reserve(scalars.size());
    // The last kept scalar that an emoji modifier, selector or joiner attaches to.
    char32_t base = 0;
    bool inTagSequence = false;
    bool breakPending = false;
    for (qsizetype i = 0; i < scalars.size(); ++i) {
        const char32_t c = scalars.at(i);
        const char32_t previous = kept.isEmpty() ? 0 : kept.back();
        const char32_t next = i + 1 < scalars.size() ? char32_t(scalars.at(i + 1)) : 0;
        bool keep = true;
        if (c == zeroWidthJoiner) {
            keep = (pictographic(base) && pictographic(next)) || sameJoiningScript(previous, next);
        } else if (c == zeroWidthNonJoiner) {
            keep = sameJoiningScript(previous, next);
        } else if (c == 0xFE0F || c == 0xFE0E) {
            keep = previous == base && (pictographic(base) || keycapBase(base));
        } else if (tag(c)) {
            keep = inTagSequence;
        } else if (mongolianVariant(c)) {
            keep = QChar::script(previous) == QChar::Script_Mongolian;
        } else if (variationSelector(c) || ignorable(c) || DirectionControls::contains(c) || c == arabicLetterMark) {
            keep = false;
        } else if (lineBreakOrSpaceControl(c)) {
            breakPending = !kept.isEmpty();
            keep = false;
        } else if (QChar::category(c) == QChar::Other_Control || QChar::category(c) == QChar::Other_Format) {
            keep = false;
        }
        if (!keep)
            continue;
        // A line break between two words leaves one space; one at either end leaves none.
        if (breakPending && kept.back() != u' ' && c != u' ')
            kept.append(u' ');
        breakPending = false;
        kept.append(c);
        if (tag(c)) {
            inTagSequence = c != 0xE007F;
        } else {
            inTagSequence = c == blackFlag;
            if (!skinTone(c) && c != zeroWidthJoiner && c != combiningKeycap && c != 0xFE0F && c != 0xFE0E)
                base = c;
        }
    }
    return QString::fromUcs4(kept.constData(), kept.size());
}

} // namespace tessarin

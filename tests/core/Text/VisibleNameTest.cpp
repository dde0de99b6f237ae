/*
 * Runs visibleName over a table of names and the form each should be shown in, then checks that a
 * name needing no change comes back without a copy of its text. Many cases come in pairs, because
 * the same character is dropped in one place and kept in another: U+200D goes when it trails a
 * lone emoji but stays between two emoji.
 */
#include "TessarinCore/Text/VisibleName.h"

#include <gtest/gtest.h>

using namespace tessarin;

namespace {

// The names are UTF-16 literals with the invisible characters written as escapes, so that they can
// be read in the source. The strings end at the first zero, so a name with an embedded zero cannot
// be a case here.
struct NameCase {
    const char* what;
    const char16_t* name;
    const char16_t* shown;
};

// Each case names what a hostile peer tries or what a real name needs kept.
const NameCase nameCases[] = {
    {"plain name", u"alice", u"alice"},
    {"Chinese name", u"张三", u"张三"},
    {"right-to-left override turns exe into pdf", u"invoice\u202Efdp.exe", u"invoicefdp.exe"},
    {"every embedding, override and isolate", u"\u202Aa\u202Bb\u202Cc\u202Dd\u2066e\u2067f\u2068g\u2069", u"abcdefg"},
    {"direction marks", u"\u200Ealice\u200F\u061C", u"alice"},
    {"zero-width space after a contact's name", u"alice\u200B", u"alice"},
    {"zero-width joiners inside the user's own name", u"张\u200D三\u200D", u"张三"},
    {"zero-width non-joiner in a Latin name", u"al\u200Cice", u"alice"},
    {"word joiner, invisible operators, byte-order mark", u"\uFEFFal\u2060i\u2062ce", u"alice"},
    {"soft hyphen and grapheme joiner", u"al\u00ADi\u034Fce", u"alice"},
    {"Hangul fillers that draw as nothing", u"\u3164alice\uFFA0", u"alice"},
    {"variation selector after a letter", u"alice\uFE0F", u"alice"},
    {"tag characters outside a flag", u"alice\U000E0061\U000E007F", u"alice"},
    {"line breaks become one space", u"alice\n\nbob\r\n", u"alice bob"},
    {"other control characters go", u"al\u0007ice\u009B", u"alice"},
    {"family emoji joined by joiners", u"\U0001F468\u200D\U0001F469\u200D\U0001F467", u"\U0001F468\u200D\U0001F469\u200D\U0001F467"},
    {"joiner after a skin tone", u"\U0001F469\U0001F3FD\u200D\U0001F4BB", u"\U0001F469\U0001F3FD\u200D\U0001F4BB"},
    {"rainbow flag: selector then joiner", u"\U0001F3F3\uFE0F\u200D\U0001F308", u"\U0001F3F3\uFE0F\u200D\U0001F308"},
    {"heart with emoji selector", u"bob\u2764\uFE0F", u"bob\u2764\uFE0F"},
    {"keycap", u"1\uFE0F\u20E3", u"1\uFE0F\u20E3"},
    {"subdivision flag keeps its tags",
     u"\U0001F3F4\U000E0067\U000E0062\U000E0073\U000E0063\U000E0074\U000E007F",
     u"\U0001F3F4\U000E0067\U000E0062\U000E0073\U000E0063\U000E0074\U000E007F"},
    {"joiner hanging off an emoji", u"\U0001F600\u200D", u"\U0001F600"},
    {"joiner between an emoji and a letter", u"\U0001F600\u200Dalice", u"\U0001F600alice"},
    {"Persian non-joiner between letters", u"\u0645\u06CC\u200C\u0634\u0648\u062F", u"\u0645\u06CC\u200C\u0634\u0648\u062F"},
    {"Devanagari joiner after a virama", u"\u0915\u094D\u200D\u0937", u"\u0915\u094D\u200D\u0937"},
    {"right-to-left letters stay", u"\u05E9\u05DC\u05D5\u05DD", u"\u05E9\u05DC\u05D5\u05DD"},
    {"nothing but invisible characters", u"\u200B\u200D\u202E", u""},
};

} // namespace

TEST(VisibleNameTest, DropsWhatHidesOrTurnsANameAndKeepsWhatJoinsEmojiAndScripts)
{
    for (const NameCase& c : nameCases) {
        const QString name = QString::fromUtf16(c.name);
        // The description is printed on failure, since two names that differ only in invisible
        // characters would look alike in the output.
        EXPECT_EQ(visibleName(name), QString::fromUtf16(c.shown)) << c.what;
    }
}

TEST(VisibleNameTest, AnUntouchedNameSharesItsData)
{
    // isSharedWith is true only when both strings use the same buffer. Equal text in a new buffer
    // would fail, so this guards against an allocation for the ordinary name.
    const QString name = QString::fromUtf16(u"张三 alice");
    EXPECT_TRUE(visibleName(name).isSharedWith(name));
}

/*
 * Builds a fixed table of named sample texts for checks of wrapping and eliding, from empty to
 * half a million characters.
 */
#pragma once

#include <QString>

#include <vector>

namespace tessarin::test {

// Only the pointer to `name` is held, so what it points at must outlive the struct; the table uses
// string literals.
struct NamedText {
    const char* name;
    QString text;
};

// Texts a peer can send into a line or two of preview, from short to the largest a message can
// carry, in the scripts and shapes that wrap and elide differently.
inline std::vector<NamedText> previewTexts()
{
    // The piece is decoded before it is repeated, so `times` counts pieces and the length comes
    // out in UTF-16 units: "word " 100,000 times is 500,000 units, and "e" with its combining
    // accent 3000 times is 6000. The QString(count, character) rows below repeat a single unit
    // instead.
    const auto repeated = [](const char* piece, qsizetype times) { return QString::fromUtf8(piece).repeated(times); };
    return {
        {"empty", QString()},
        {"short", QStringLiteral("你好")},
        {"two words", QStringLiteral("hello world")},
        {"two lines of words at the fitting width", QStringLiteral("aaaa bbbb cccc dddd")},
        {"three lines of words at the fitting width", QStringLiteral("aaaa bbbb cccc dddd eeee ffff")},
        {"sentences", repeated("The quick brown fox jumps over the lazy dog. ", 200)},
        {"words as long as the largest message", repeated("word ", 100'000)},
        {"Chinese", repeated("长", 3000)},
        {"Chinese with punctuation", repeated("今天天气很好，我们去公园散步吧。", 300)},
        {"a word of 100,000 letters", QString(100'000, QLatin1Char('a'))},
        {"a long word first", QString(600, QLatin1Char('x')) + repeated(" short words", 300)},
        {"a long word after the first lines", repeated("short words ", 120) + QString(900, QLatin1Char('y'))},
        {"line breaks", repeated("第一行\n", 500)},
        {"only line breaks", QString(5000, QLatin1Char('\n'))},
        {"line breaks then words", QStringLiteral("a\nb\nc\n") + repeated("more words ", 100)},
        {"runs of spaces", repeated("a     b ", 600)},
        {"emoji sequences", repeated("👩‍👩‍👧‍👦", 500)},
        {"Arabic", repeated("مرحبا بالعالم ", 300)},
        {"combining marks", repeated("e\u0301", 3000)},
        {"zero-width spaces then a word", QString(1500, QChar(0x200B)) + QStringLiteral("tail")},
    };
}

} // namespace tessarin::test

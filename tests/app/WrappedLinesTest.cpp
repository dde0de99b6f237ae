#include "Tessarin/Design/TextHead.h"
#include "Tessarin/Design/WrappedLayout.h"
#include "Tessarin/Design/WrappedLines.h"
#include "tests/support/LongTexts.h"

#include <gtest/gtest.h>

#include <QFontMetricsF>

using namespace tessarin;

namespace {

using Last = LineWrapping::LastLine;

// An expected line ending in "…" stands for a line that starts with the rest and was elided.
void expectLines(const QStringList& lines, const QStringList& expected, const QFontMetricsF& metrics, double width)
{
    ASSERT_EQ(lines.size(), expected.size()) << qPrintable(lines.join(QLatin1Char('|')));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& line = lines[i];
        if (!expected[i].endsWith(QChar(0x2026))) {
            EXPECT_EQ(line, expected[i]);
            continue;
        }
        EXPECT_TRUE(line.startsWith(expected[i].chopped(1)) && line.endsWith(QChar(0x2026))) << qPrintable(line);
        EXPECT_LE(metrics.horizontalAdvance(line), width) << qPrintable(line);
    }
}

} // namespace

TEST(WrappedLinesTest, LinesEndAsEachCardAsks)
{
    const QFont font;
    const QFontMetricsF metrics(font);
    // Two words of four letters a line.
    const double width = metrics.horizontalAdvance(QStringLiteral("aaaa bbbb")) + 1;
    const QString two = QStringLiteral("aaaa bbbb cccc dddd");
    const QString three = two + QStringLiteral(" eeee ffff");
    struct Case {
        const char* name;
        QString text;
        LineWrapping wrapping;
        QStringList expected;
    };
    const std::vector<Case> cases{
        {"every line, spaces kept", two, {}, {QStringLiteral("aaaa bbbb "), QStringLiteral("cccc dddd")}},
        {"every line, trimmed", two, {.trimLines = true}, {QStringLiteral("aaaa bbbb"), QStringLiteral("cccc dddd")}},
        {"empty", QString(), {}, {QString()}},
        {"rest elided on the last line", three, {.maxLines = 2, .trimLines = true},
         {QStringLiteral("aaaa bbbb"), QStringLiteral("cccc…")}},
        {"rest elided on a single line", three, {.maxLines = 1}, {QStringLiteral("aaaa…")}},
        {"fits: nothing elided", two, {.maxLines = 2, .trimLines = true}, {QStringLiteral("aaaa bbbb"), QStringLiteral("cccc dddd")}},
        {"ellipsis after the last laid-out line", three, {.maxLines = 2, .lastLine = Last::ellipsisAdded},
         {QStringLiteral("aaaa bbbb "), QStringLiteral("cccc…")}},
        {"ellipsis only when more follows", two, {.maxLines = 2, .lastLine = Last::ellipsisAdded},
         {QStringLiteral("aaaa bbbb "), QStringLiteral("cccc dddd")}},
        {"line breaks kept", QStringLiteral("aa\nbb\n\ncc"), {.keepLineBreaks = true},
         {QStringLiteral("aa"), QStringLiteral("bb"), QString(), QStringLiteral("cc")}},
        {"line breaks kept up to the last line", QStringLiteral("aa\nbb\ncc"),
         {.maxLines = 2, .lastLine = Last::ellipsisAdded, .keepLineBreaks = true},
         {QStringLiteral("aa"), QStringLiteral("bb…")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectLines(wrappedLines(c.text, font, width, c.wrapping), c.expected, metrics, width);
    }
    // A word longer than a line is broken inside, and a column of no width still shows its text.
    const QString word = QStringLiteral("aaaabbbbccccddddeeee");
    for (const double narrow : {width, 0.0}) {
        const QStringList lines = wrappedLines(word, font, narrow);
        EXPECT_GE(lines.size(), 2) << narrow;
        EXPECT_EQ(lines.join(QString()), word) << narrow;
    }
}

// A peer's text of any length costs only what a card can show: the layout never sees more than
// the shown bound.
TEST(WrappedLinesTest, AHugeTextIsLaidOutOnlyUpToTheShownBound)
{
    const QFont font;
    QString huge;
    while (huge.size() < 300'000)
        huge += QStringLiteral("word ");
    for (const int maxLines : {0, 3}) {
        const QStringList lines = wrappedLines(huge, font, 200000, {.maxLines = maxLines, .lastLine = Last::ellipsisAdded});
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_LE(lines.join(QString()).size(), shownCharacterLimit + 1) << maxLines;
        EXPECT_TRUE(lines.last().endsWith(QChar(0x2026))) << maxLines;
    }
}

// A text with one "word" longer than any line (a peer's 10,000 letters with nowhere to break) is
// broken anywhere into lines no wider than the column; a text without such a run, however long,
// still breaks between its words. The painted cells that draw a layout wrap as the lines do.
TEST(WrappedLinesTest, ARunNoLineCanHoldIsBrokenAnywhereAndOtherTextsBetweenWords)
{
    const QFont font;
    const QFontMetricsF metrics(font);
    // A six-letter word a line: breaking anywhere would put "xx xxx" on the first line.
    const double width = metrics.horizontalAdvance(QStringLiteral("xxxxxx")) + 1;
    const auto repeated = [](const QStringList& lines, int times) {
        QStringList all;
        for (int i = 0; i < times; ++i)
            all += lines;
        return all;
    };
    const QString pair = QStringLiteral("xx xxxxxx ");
    const QString run(600, QLatin1Char('x'));
    struct Case {
        const char* name;
        QString text;
        // Empty: a run broken anywhere, only its widths and letters are checked.
        QStringList expected;
        // How the first line starts when the whole text wraps anywhere.
        QString firstLineStart = {};
    };
    const std::vector<Case> cases{
        {"short words", QStringLiteral("xx xxxxxx xx"), {QStringLiteral("xx "), QStringLiteral("xxxxxx "), QStringLiteral("xx")}},
        {"words beyond the run limit", pair.repeated(60), repeated({QStringLiteral("xx "), QStringLiteral("xxxxxx ")}, 60)},
        {"a word of 600 letters", run, {}},
        {"a word of 600 letters between words", QStringLiteral("xx ") + run + QStringLiteral(" xx"), {}, QStringLiteral("xx x")},
        {"a word of 10,000 letters", QString(10'000, QLatin1Char('x')), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList lines = wrappedLines(c.text, font, width);
        const std::unique_ptr<QTextLayout> layout = wrappedLayout(c.text, font, width);
        QStringList laidOut;
        for (int i = 0; i < layout->lineCount(); ++i)
            laidOut.append(c.text.mid(layout->lineAt(i).textStart(), layout->lineAt(i).textLength()));
        EXPECT_EQ(laidOut, lines);
        if (!c.expected.isEmpty()) {
            EXPECT_EQ(lines, c.expected);
            continue;
        }
        EXPECT_TRUE(lines.first().startsWith(c.firstLineStart)) << qPrintable(lines.first());
        EXPECT_GE(lines.size(), c.text.size() / 7);
        EXPECT_EQ(lines.join(QString()), c.text);
        for (const QString& line : lines)
            EXPECT_LE(metrics.horizontalAdvance(line.trimmed()), width) << qPrintable(line);
    }
}

// However few lines a card shows of a long text, they are the lines the whole text wraps into:
// the first ones as they are and the last marked as the whole text marks it.
TEST(WrappedLinesTest, TheLinesShownAreThoseOfTheWholeText)
{
    std::vector<test::NamedText> cases = test::previewTexts();
    cases.push_back({"colour emoji", QString::fromUcs4(U"\U0001F600\u2764\uFE0F\U0001F389").repeated(300)});
    cases.push_back({"emoji then words", QString::fromUcs4(U"\U0001F600").repeated(40) + QStringLiteral(" and words").repeated(50)});
    const QFont font;
    const QFontMetricsF metrics(font);
    for (const test::NamedText& c : cases) {
        for (const double width : {40.0, 300.0}) {
            // Every line of the whole text, untrimmed: together they are the text.
            const QStringList whole = wrappedLines(c.text, font, width);
            for (const int maxLines : {1, 2, 3}) {
                for (const Last last : {Last::restElided, Last::ellipsisAdded}) {
                    for (const bool trim : {false, true}) {
                        SCOPED_TRACE(::testing::Message() << c.name << " at " << width << ", " << maxLines
                                                          << " lines, " << (last == Last::restElided ? "rest" : "ellipsis")
                                                          << (trim ? ", trimmed" : ""));
                        const QStringList lines =
                            wrappedLines(c.text, font, width, {.maxLines = maxLines, .lastLine = last, .trimLines = trim});
                        QStringList expected;
                        for (qsizetype n = 0; n < std::min<qsizetype>(whole.size(), maxLines); ++n)
                            expected.append(trim ? whole[n].trimmed() : whole[n]);
                        if (last == Last::restElided && whole.size() >= maxLines)
                            expected.last() =
                                metrics.elidedText(whole.mid(maxLines - 1).join(QString()).simplified(), Qt::ElideRight, width);
                        if (last == Last::ellipsisAdded && whole.size() > maxLines)
                            expected.last() = metrics.elidedText(expected.last() + QChar(0x2026), Qt::ElideRight, width);
                        EXPECT_EQ(lines, expected);
                    }
                }
            }
        }
    }
}

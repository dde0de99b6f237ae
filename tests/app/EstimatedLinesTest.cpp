#include "Tessarin/Design/EstimatedLines.h"
#include "Tessarin/Design/Typography.h"
#include "Tessarin/Design/WrappedLayout.h"

#include <gtest/gtest.h>

using namespace tessarin;

// Short lines that never wrap: the estimate counts the lines the drawing starts, which breaks
// a text at its line feeds (drawn as line separators) and line separators, nowhere else. A
// paragraph separator counted as a break made a row of them estimated many lines too tall.
TEST(EstimatedLinesTest, ShortLinesAreCountedWhereTheDrawingBreaks)
{
    const QChar lineSeparator = QChar::LineSeparator, paragraphSeparator = QChar::ParagraphSeparator;
    struct Case {
        const char* name;
        QString text;
    };
    const std::vector<Case> cases{
        {"one line", QStringLiteral("你好")},
        {"line feeds", QStringLiteral("a\nb\nc")},
        {"line separators", QStringLiteral("a") + lineSeparator + QStringLiteral("b") + lineSeparator},
        {"paragraph separators", QStringLiteral("a") + paragraphSeparator + QStringLiteral("b") + paragraphSeparator + QStringLiteral("c")},
        {"only paragraph separators", QString(500, paragraphSeparator)},
        {"carriage returns and line feeds", QStringLiteral("a\r\nb\r\nc\rd")},
        {"only line feeds", QString(5000, QLatin1Char('\n'))},
        {"all kinds", QStringLiteral("一\n二") + paragraphSeparator + QStringLiteral("三") + lineSeparator + QStringLiteral("四\n")},
    };
    for (const QFont& font : {Typography::systemFont(15), Typography::font(Typography::Style::body)}) {
        const TextAdvances advances(font);
        for (const Case& c : cases) {
            QString drawn = c.text;
            drawn.replace(QLatin1Char('\n'), lineSeparator);
            EXPECT_EQ(estimatedLines(c.text, advances, 400), wrappedLayout(drawn, font, 400)->lineCount()) << c.name;
        }
    }
}

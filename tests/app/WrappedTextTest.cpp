#include "Tessarin/Design/ShapedLineCache.h"
#include "Tessarin/Design/Typography.h"
#include "Tessarin/Design/WrappedText.h"
#include "tests/support/LongTexts.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

using namespace tessarin;

// A card's lines laid out once are the lines wrappedLines gives, each drawn as drawing that line
// on its own draws it: the first as they are, the last elided where Qt elides it, with "…" kerned
// and in the font the text before it picks.
TEST(WrappedTextTest, TheLinesAndTheirDrawingAreThoseOfTheLinesWrappedApart)
{
    using Last = LineWrapping::LastLine;
    std::vector<test::NamedText> cases = test::previewTexts();
    cases.push_back({"colour emoji", QString::fromUcs4(U"\U0001F600\u2764\uFE0F\U0001F389").repeated(300)});
    cases.push_back({"words and colour emoji", QString::fromUtf8("Tom 😀😀 Jerry 🎉 ").repeated(40)});
    cases.push_back({"lines of a few words", QStringLiteral("aaaa bbbb\ncc\n\n  dd  ee  \nff").repeated(20)});
    const QFont font = Typography::systemFont(14);
    const double lineHeight = QFontMetricsF(font).lineSpacing();
    const auto painted = [](const std::function<void(QPainter&)>& draw) {
        QImage image(320, 24, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setPen(Qt::black);
        draw(painter);
        return image;
    };
    for (const test::NamedText& c : cases) {
        for (const double width : {40.0, 301.5}) {
            for (const int maxLines : {0, 1, 2, 3}) {
                for (const LineWrapping wrapping :
                     {LineWrapping{.maxLines = maxLines, .trimLines = true},
                      LineWrapping{.maxLines = maxLines, .lastLine = Last::ellipsisAdded, .keepLineBreaks = true}}) {
                    SCOPED_TRACE(::testing::Message() << c.name << " at " << width << ", " << maxLines << " lines, "
                                                      << (wrapping.lastLine == Last::restElided ? "rest" : "ellipsis"));
                    const WrappedText text(c.text, font, width, wrapping);
                    const QStringList expected = wrappedLines(c.text, font, width, wrapping);
                    ASSERT_EQ(text.lines(), expected);
                    // Every line of a text of few lines; the first three otherwise.
                    ShapedLineCache apart;
                    for (qsizetype n = 0; n < std::min<qsizetype>(expected.size(), 3); ++n) {
                        const QRectF box(6.5, 1.25, width, lineHeight);
                        EXPECT_EQ(painted([&](QPainter& p) { text.drawLine(p, n, box); }),
                                  painted([&](QPainter& p) { apart.drawWhole(p, font, expected[n], box); }))
                            << "line " << n << ": " << qPrintable(expected[n]);
                    }
                }
            }
        }
    }
}

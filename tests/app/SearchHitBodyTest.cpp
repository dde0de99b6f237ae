#include "Tessarin/Chat/List/SearchResultsSection.h"
#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/TextHead.h"
#include "Tessarin/Design/WrappedLines.h"
#include "Tessarin/Design/Typography.h"
#include "tests/support/LongTexts.h"

#include <QImage>
#include <QPainter>

#include <cmath>

#include <gtest/gtest.h>

using namespace tessarin;

// A hit shows its text's first two lines as they break, line breaks kept, the second ending in
// "…" when more follows. Eliding the text to two lines' width and wrapping that lost "…" and the
// last words of a text of words below the box whenever its first line broke early. Only the
// body's box is compared; the row draws it with the caption font under the title.
TEST(SearchHitBodyTest, AHitShowsTheFirstTwoLinesOfItsTextTheSecondMarkedWhenMoreFollows)
{
    auto cases = test::previewTexts();
    cases.push_back({"colour emoji", QString::fromUcs4(U"\U0001F600").repeated(1000)});
    // A start wider than the rest: the first head measured is all emoji and room taking none.
    cases.push_back({"a few emoji, zero-width spaces, then words",
                     QString::fromUcs4(U"\U0001F600").repeated(4) + QString(1400, QChar(0x200B)) +
                         QStringLiteral("aaaa bbbb cccc dddd ").repeated(20)});
    cases.push_back({"words then colour emoji",
                     QStringLiteral("周末去爬山吗 ") + QString::fromUcs4(U"\u26F0\uFE0F").repeated(400)});
    cases.push_back({"long words", QStringLiteral("internationalisation considerations ").repeated(10)});
    const QFont titleFont = Typography::systemFont(13, QFont::Medium);
    const QFont bodyFont = Typography::font(Typography::Style::caption);
    const QFontMetrics titleMetrics(titleFont);
    const QFontMetricsF bodyMetrics(bodyFont);
    for (const test::NamedText& c : cases) {
        MessageRecord message;
        message.kind = QStringLiteral("text");
        message.body = c.text;
        message.sentAt = 0;
        for (const int width : {60, 180, 300}) {
            SCOPED_TRACE(testing::Message() << c.name << " at " << width);
            SearchResultRow row(message, QStringLiteral("小王"));
            row.resize(width, row.sizeHint().height());
            const QRect content = row.rect().adjusted(12, 8, -12, -8);
            const QRect box(content.left(), content.top() + titleMetrics.height() + 3, content.width(),
                            int(bodyMetrics.lineSpacing()) * 2);
            const QStringList lines =
                wrappedLines(linePreview(c.text), bodyFont, box.width(),
                             {.maxLines = 2, .lastLine = LineWrapping::LastLine::ellipsisAdded, .keepLineBreaks = true});
            QImage drawn(row.size(), QImage::Format_ARGB32_Premultiplied);
            QImage expected = drawn;
            expected.fill(row.palette().color(row.backgroundRole()));
            {
                QPainter p(&expected);
                p.setFont(bodyFont);
                p.setPen(DesignTokens::secondaryLabel().in(&row));
                double top = 0;
                for (const QString& line : lines) {
                    p.drawText(QRectF(box.left(), box.top() + top, box.width(), bodyMetrics.height()),
                               Qt::AlignLeft | Qt::AlignVCenter, line);
                    top = std::ceil(top + bodyMetrics.height() + bodyMetrics.leading());
                }
            }
            for (int pass = 0; pass < 2; ++pass) {
                row.render(&drawn);
                EXPECT_EQ(drawn.copy(box), expected.copy(box)) << "pass " << pass;
            }
        }
    }
}

/*
 * Checks elidedLine and advanceUpTo against Qt's font metrics applied to the whole preview of each
 * shared sample text, over a range of widths and limits.
 */
#include "Tessarin/Design/FillingHead.h"
#include "Tessarin/Design/LineBreaks.h"
#include "Tessarin/Design/TextHead.h"
#include "Tessarin/Design/Typography.h"
#include "tests/support/LongTexts.h"

#include <gtest/gtest.h>

using namespace tessarin;

namespace {

// Besides fixed widths from 1 to 1200, takes the exact advance of a sample and one pixel to either
// side, where eliding starts or stops: an advance of 64 gives 63, 64 and 65.
std::vector<int> widthsFor(const QFontMetrics& metrics)
{
    const int fitting = metrics.horizontalAdvance(QStringLiteral("aaaa bbbb"));
    return {1, 17, 60, fitting - 1, fitting, fitting + 1, 150, 300, 420, 1200};
}

} // namespace

TEST(FillingHeadTest, AnElidedLineIsTheElidedPreview)
{
    for (const QFont& font : {QFont(), Typography::font(Typography::Style::callout)}) {
        const QFontMetrics metrics(font);
        for (const test::NamedText& c : test::previewTexts())
            for (const int width : widthsFor(metrics))
                EXPECT_EQ(elidedLine(metrics, c.text, width),
                          metrics.elidedText(withoutLineBreaks(linePreview(c.text)), Qt::ElideRight, width))
                    << c.name << " at " << width;
    }
}

TEST(FillingHeadTest, AnAdvanceIsExactBelowTheLimitAndReachesItOtherwise)
{
    const QFontMetrics metrics{QFont()};
    const QFontMetricsF exact{QFont()};
    for (const test::NamedText& c : test::previewTexts()) {
        const QString preview = linePreview(c.text);
        const int whole = metrics.horizontalAdvance(preview);
        const double wholeExact = exact.horizontalAdvance(preview);
        for (const int limit : {1, 100, 420, 5000}) {
            const int advance = advanceUpTo(metrics, c.text, limit);
            const double advanceExact = advanceUpTo(exact, c.text, double(limit));
            // Only an advance below the limit has to be exact. If the preview measures 250, a
            // limit of 420 must give 250, while a limit of 100 may give any value from 100 up. The
            // integer and the floating-point metrics are held to this separately, as their sums
            // can differ.
            if (whole < limit)
                EXPECT_EQ(advance, whole) << c.name << " below " << limit;
            else
                EXPECT_GE(advance, limit) << c.name << " below " << limit;
            if (wholeExact < limit)
                EXPECT_EQ(advanceExact, wholeExact) << c.name << " below " << limit;
            else
                EXPECT_GE(advanceExact, limit) << c.name << " below " << limit;
        }
    }
}

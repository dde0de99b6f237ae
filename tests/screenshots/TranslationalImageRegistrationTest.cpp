/*
 * Checks the estimated shift between two equally large cut-outs of one generated page, where the
 * true offset is known from the positions they are cut at. It also checks that pictures which
 * cannot be compared give no estimate.
 */
#include "Tessarin/Platform/ImageRegistration/TranslationalImageRegistration.h"
#include "tests/screenshots/ScrollPage.h"

#include <gtest/gtest.h>

using namespace tessarin;
using tessarin::test::scrollPage;

namespace {

TEST(TranslationalImageRegistration, FindsHowFarTheContentMoved)
{
    struct Case {
        int width;
        int height;
        int dx;
        int dy;
    };
    // Pictures are compared in blocks of pixels, which blurs the answer by about a block.
    const Case cases[] = {
        {320, 240, 0, 37}, {320, 240, 0, -50}, {320, 240, 0, 150}, {320, 240, 0, 0},
        {320, 240, 6, 20}, {64, 240, -9, -4}, {900, 1400, 0, 700}, {1600, 300, 0, 90},
    };
    // Division rounded up, giving the pixels per block: a side of 1400 with a limit of 500 would
    // give (1400 + 499) / 500 = 3. The tolerance below is never less than one pixel.
    auto block = [](int side, int most) { return double((side + most - 1) / most); };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " by " << c.dx << "," << c.dy);
        // The margins keep both cut-outs on the page, since copy fills anything outside with blank
        // pixels. For 900x1400 moved by 700, the lower one ends at 200 + 700 + 1400 = 2300 of 3200
        // rows.
        const QImage page = scrollPage(c.width + 40, 2 * c.height + 400, 3);
        const QImage reference = page.copy(20, 200, c.width, c.height);
        const QImage moving = page.copy(20 + c.dx, 200 + c.dy, c.width, c.height);
        const std::optional<ImageTranslation> found = TranslationalImageRegistration::estimate(reference, moving);
        ASSERT_TRUE(found);
        EXPECT_NEAR(found->dy, c.dy, std::max(1.0, block(c.height, TranslationalImageRegistration::maximumRows)));
        EXPECT_NEAR(found->dx, c.dx, std::max(1.0, block(c.width, TranslationalImageRegistration::maximumColumns)));
    }
}

TEST(TranslationalImageRegistration, NothingToCompareGivesNoAnswer)
{
    const QImage page = scrollPage(200, 200, 5);
    QImage flat(200, 200, QImage::Format_RGB32);
    flat.fill(Qt::white);
    // An evenly coloured picture, a height differing by one row and null images each give no
    // answer.
    EXPECT_FALSE(TranslationalImageRegistration::estimate(page, flat));
    EXPECT_FALSE(TranslationalImageRegistration::estimate(page, page.copy(0, 0, 200, 199)));
    EXPECT_FALSE(TranslationalImageRegistration::estimate(QImage(), QImage()));
}

} // namespace

/*
 * Pins how an image size is fitted to a bound on its longer side. The shorter side is scaled by
 * the same factor and rounded as the caller asks, and the outcome is never larger than the input
 * or thinner than one pixel.
 */
#include "TessarinKit/Messaging/UprightImageRead.h"

#include <gtest/gtest.h>

namespace tessarin {
namespace {

TEST(UprightImageReadTest, BoundedSizesRoundAsTheCallerAsksAndNeverEnlarge)
{
    // Pairs differing only in rounding show its effect: 2999 × 4096 / 5000 is about 2456.8, so
    // down gives 2456 and nearest 2457. With 3001 the fraction is below one half and both agree on
    // 2458.
    const struct {
        QSize size;
        int maxSide;
        PixelRounding rounding;
        QSize expected;
    } cases[] = {
        {{5000, 3001}, 4096, PixelRounding::down, {4096, 2458}},    // 2458.4
        {{5000, 3001}, 4096, PixelRounding::nearest, {4096, 2458}},
        {{5000, 2999}, 4096, PixelRounding::down, {4096, 2456}},    // 2456.98
        {{5000, 2999}, 4096, PixelRounding::nearest, {4096, 2457}},
        {{2999, 5000}, 4096, PixelRounding::nearest, {2457, 4096}}, // the longer side may be either
        {{10000, 1}, 100, PixelRounding::down, {100, 1}},           // never below one pixel
        {{640, 480}, 4096, PixelRounding::down, {640, 480}},        // never enlarged
        {{640, 480}, 640, PixelRounding::nearest, {640, 480}},
        {{640, 480}, 0, PixelRounding::nearest, {640, 480}},        // no bound
    };
    for (const auto& c : cases) {
        EXPECT_EQ(boundedImageSize(c.size, c.maxSide, c.rounding), c.expected)
            << c.size.width() << "x" << c.size.height() << " to " << c.maxSide;
    }
}

} // namespace
} // namespace tessarin

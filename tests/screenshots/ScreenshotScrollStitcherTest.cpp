/*
 * Checks how overlapping frames of a scrolled region are joined into one tall picture. Frames are
 * cut from generated pages at known offsets, so the right result is known to the pixel: the page
 * itself, down to the last row reached. A stitcher is built on its first frame, and each further
 * frame goes through `append()`, which answers accepted, unchanged, rejected with a reason, or
 * limit reached. Only an accepted frame may change the height, the frame count or the composed
 * picture, and it becomes the one the next frame is matched against.
 */
#include "Tessarin/Screenshots/Scrolling/ScreenshotScrollStitcher.h"
#include "tests/screenshots/ScrollPage.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

using namespace tessarin;
using tessarin::test::samePixels;
using tessarin::test::scrollFrame;
using tessarin::test::scrollPage;

namespace {

using Result = ScreenshotScrollStitcher::AppendResult;

TEST(ScreenshotScrollStitcher, ScrolledFramesComposeToThePageTheyWereCutFrom)
{
    struct Case {
        const char* name;
        int width;
        int height;
        std::vector<int> scrolls; // rows scrolled before each further frame
    };
    // The scrolls cover the range in which a match is found, from 2 rows to four fifths of the
    // frame height: 192 of 240, 576 of 720, 320 of 400. The last two regions have the least size
    // accepted, 24 columns and 32 rows.
    const std::vector<Case> cases{
        {"the smallest offset tried", 320, 240, {2, 3, 2}},
        {"medium steps", 320, 240, {60, 90, 37, 11}},
        {"the largest offset, four fifths of the frame", 320, 240, {192, 150}},
        {"tall frames searched in steps of two rows", 400, 720, {301, 77, 576, 5}},
        {"a wide region", 1200, 400, {123, 250, 320}},
        {"the narrowest region", 24, 100, {30, 20, 45}},
        {"the lowest region", 200, 32, {10, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int travel = std::accumulate(c.scrolls.begin(), c.scrolls.end(), 0);
        // The page is exactly as high as the last frame reaches. With 240 rows and scrolls of 60,
        // 90, 37 and 11 the travel is 198, so the page has 438 rows and the last frame ends on its
        // last row.
        const QImage page = scrollPage(c.width, c.height + travel, 7);
        ScreenshotScrollStitcher stitcher(scrollFrame(page, 0, c.width, c.height));
        int top = 0;
        for (int scroll : c.scrolls) {
            top += scroll;
            SCOPED_TRACE(top);
            ASSERT_EQ(stitcher.append(scrollFrame(page, top, c.width, c.height)), Result::accepted());
            // The height is that of the first frame plus the distance scrolled so far: after 60
            // and 90 rows it is 150 + 240 = 390.
            EXPECT_EQ(stitcher.outputHeight(), top + c.height);
        }
        EXPECT_EQ(stitcher.frameCount(), int(c.scrolls.size()) + 1);
        EXPECT_EQ(stitcher.frameWidth(), c.width);
        const std::optional<QImage> composed = stitcher.composedImage();
        ASSERT_TRUE(composed);
        EXPECT_TRUE(samePixels(*composed, page));
    }
}

TEST(ScreenshotScrollStitcher, AFrameThatCannotBeAttachedIsRefusedWithItsReason)
{
    const QImage page = scrollPage(320, 2400, 11);
    const QImage repeating = scrollPage(320, 2400, 12, 40);
    // One row more than a third of a 240-row frame, which is 80.
    const QImage header = scrollPage(320, 81, 13);
    const QImage footer = scrollPage(320, 16, 14);
    // The fine check sees what the coarse one averages away: every other pair of columns
    // brighter, the pairs between darker.
    const QImage calm = scrollPage(1024, 600, 15, 0, 40, 215);
    // Cut 50 rows further down than the first frame of its case, so there is a true overlap to
    // find and only the pixels disagree.
    QImage flickering = scrollFrame(calm, 50, 1024, 240);
    for (int y = 0; y < flickering.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(flickering.scanLine(y));
        for (int x = 0; x < flickering.width(); ++x) {
            // Over four neighbouring columns the changes add up to 0 (24 + 24 - 24 - 24), so an
            // average over them stays as it was while each pixel is off by 24. qRgb keeps only the
            // low eight bits of a channel: the page must stay within 24 to 231, or the change
            // would wrap around.
            const int change = x % 4 < 2 ? 24 : -24;
            line[x] = qRgb(qRed(line[x]) + change, qGreen(line[x]) + change, qBlue(line[x]) + change);
        }
    }
    struct Case {
        const char* name;
        QImage first;
        QImage next;
        Result expected;
    };
    // Several cases sit one step past a limit: 31 rows where 32 are enough, 23 columns where 24
    // are, a header of 81 rows. The scroll of 200 rows is more than the 192 that four fifths of
    // 240 allow. The unchanged 31-row region shows an order: a frame equal to the last one is
    // reported as unchanged even when its size would be refused.
    const std::vector<Case> cases{
        {"the same frame again", scrollFrame(page, 100, 320, 240), scrollFrame(page, 100, 320, 240), Result::unchanged()},
        {"a frame of another size", scrollFrame(page, 100, 320, 240), scrollFrame(page, 140, 320, 241),
         Result::rejected(ScreenshotScrollStitcher::sizeChangedText())},
        {"a region 31 rows high", scrollFrame(page, 100, 320, 31), scrollFrame(page, 105, 320, 31),
         Result::rejected(ScreenshotScrollStitcher::tooSmallText())},
        {"a region 23 columns wide", scrollFrame(page, 100, 23, 240), scrollFrame(page, 130, 23, 240),
         Result::rejected(ScreenshotScrollStitcher::tooSmallText())},
        {"a 31-row region that did not change", scrollFrame(page, 100, 320, 31), scrollFrame(page, 100, 320, 31),
         Result::unchanged()},
        {"a fixed header over a third of the frame", scrollFrame(page, 100, 320, 240, header),
         scrollFrame(page, 140, 320, 240, header), Result::rejected(ScreenshotScrollStitcher::headerTooLargeText())},
        {"a frame from far below", scrollFrame(page, 100, 320, 240), scrollFrame(page, 1500, 320, 240),
         Result::rejected(ScreenshotScrollStitcher::noOverlapText())},
        {"scrolled by more than four fifths of the frame", scrollFrame(page, 100, 320, 240),
         scrollFrame(page, 100 + 200, 320, 240), Result::rejected(ScreenshotScrollStitcher::noOverlapText())},
        {"a list of identical items", scrollFrame(repeating, 100, 320, 240), scrollFrame(repeating, 150, 320, 240),
         Result::rejected(ScreenshotScrollStitcher::repeatedContentText())},
        {"scrolled up", scrollFrame(page, 400, 320, 240), scrollFrame(page, 350, 320, 240),
         Result::rejected(ScreenshotScrollStitcher::scrolledUpText())},
        {"pixels that differ below the coarse profile", scrollFrame(calm, 0, 1024, 240), flickering,
         Result::rejected(ScreenshotScrollStitcher::pixelsInconsistentText())},
        {"a fixed bar at the bottom", scrollFrame(page, 100, 320, 240, {}, footer),
         scrollFrame(page, 160, 320, 240, {}, footer), Result::rejected(ScreenshotScrollStitcher::bottomBarText())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh stitcher for each case, so no case depends on what an earlier one left behind.
        ScreenshotScrollStitcher stitcher(c.first);
        EXPECT_EQ(stitcher.append(c.next), c.expected);
        // Nothing of the refused frame is kept.
        EXPECT_EQ(stitcher.frameCount(), 1);
        EXPECT_EQ(stitcher.outputHeight(), c.first.height());
        const std::optional<QImage> composed = stitcher.composedImage();
        ASSERT_TRUE(composed);
        EXPECT_TRUE(samePixels(*composed, c.first));
    }
}

TEST(ScreenshotScrollStitcher, LaterFramesAreMatchedAgainstTheLastAcceptedOne)
{
    const QImage page = scrollPage(320, 1400, 21);
    auto frame = [&page](int top, int height = 240) { return scrollFrame(page, top, 320, height); };
    ScreenshotScrollStitcher stitcher(frame(0));
    ASSERT_EQ(stitcher.append(frame(80)), Result::accepted());
    // This frame must not become the new reference; the next line proves it, as the frame at 80
    // still counts as unchanged.
    EXPECT_EQ(stitcher.append(frame(900)), Result::rejected(ScreenshotScrollStitcher::noOverlapText()));
    EXPECT_EQ(stitcher.append(frame(80)), Result::unchanged());
    EXPECT_EQ(stitcher.append(frame(40)), Result::rejected(ScreenshotScrollStitcher::scrolledUpText()));
    // A size change refuses every frame of the new size, and no frame of it is ever kept.
    EXPECT_EQ(stitcher.append(frame(120, 200)), Result::rejected(ScreenshotScrollStitcher::sizeChangedText()));
    // The second frame of the new size would fit the first one, 40 rows on, had that been kept as
    // a reference.
    EXPECT_EQ(stitcher.append(frame(160, 200)), Result::rejected(ScreenshotScrollStitcher::sizeChangedText()));
    // 150 rows below the last accepted frame at 80, which is within four fifths of 240. Measured
    // from the first frame it would be 230, beyond the 192 allowed, so only a match against the
    // frame at 80 can succeed.
    ASSERT_EQ(stitcher.append(frame(230)), Result::accepted());
    EXPECT_EQ(stitcher.frameCount(), 3);
    const std::optional<QImage> composed = stitcher.composedImage();
    ASSERT_TRUE(composed);
    // 230 + 240 rows: the refused frames in between added nothing.
    EXPECT_TRUE(samePixels(*composed, page.copy(0, 0, 320, 470)));
}

TEST(ScreenshotScrollStitcher, AFixedHeaderIsKeptOnceAndMayChangeByEightRows)
{
    const QImage page = scrollPage(320, 800, 31);
    const QImage header = scrollPage(320, 20, 32);
    auto frame = [&](int top, const QImage& fixed) { return scrollFrame(page, top, 320, 240, fixed); };
    ScreenshotScrollStitcher stitcher(frame(0, header));
    ASSERT_EQ(stitcher.append(frame(40, header)), Result::accepted());
    ASSERT_EQ(stitcher.append(frame(100, header)), Result::accepted());
    EXPECT_EQ(stitcher.fixedHeaderRows(), 20);
    std::optional<QImage> composed = stitcher.composedImage();
    ASSERT_TRUE(composed);
    // The expected picture is the page down to row 340 (100 + 240) with the header over its first
    // 20 rows. The image starts with undefined pixels, but the page copy covers all of them.
    QImage expected(320, 340, QImage::Format_RGB32);
    {
        // The inner scope ends the painting before the image is compared.
        QPainter painter(&expected);
        painter.drawImage(QPoint(0, 0), page.copy(0, 0, 320, 340));
        painter.drawImage(QPoint(0, 0), header);
    }
    EXPECT_TRUE(samePixels(*composed, expected));

    // The header grows when the page keeps more of its top rows in place: by 9 rows that is a
    // new layout, by 8 it is still the same one.
    const QImage last = frame(100, header);
    // The order matters. The refused 29 rows leave the header at 20, so the 28 that follow are
    // again measured against 20, a growth of 8. Taken first, the 28 would become the known header
    // and 29 only one row more.
    for (const auto& [grown, expectedResult] :
         {std::pair{29, Result::rejected(ScreenshotScrollStitcher::headerChangedText())}, std::pair{28, Result::accepted()}}) {
        SCOPED_TRACE(grown);
        EXPECT_EQ(stitcher.append(frame(150, last.copy(0, 0, 320, grown))), expectedResult);
    }
    EXPECT_EQ(stitcher.fixedHeaderRows(), 28);
    // The last frame starts at row 150, and 150 + 240 = 390; the wider header does not shorten the
    // output.
    EXPECT_EQ(stitcher.outputHeight(), 390);
}

TEST(ScreenshotScrollStitcher, TheSixtiethFrameIsTheLast)
{
    // Long enough for one frame past the limit: frame 60 ends at row 2500 of 2540, so it is
    // refused for the count and not for lack of content.
    const QImage page = scrollPage(64, 100 + 61 * 40, 41);
    auto frame = [&page](int index) { return scrollFrame(page, index * 40, 64, 100); };
    ScreenshotScrollStitcher stitcher(frame(0));
    // 59 further frames and the first one make 60.
    for (int i = 1; i < 60; ++i)
        ASSERT_EQ(stitcher.append(frame(i)), Result::accepted()) << i;
    EXPECT_EQ(stitcher.frameCount(), 60);
    EXPECT_EQ(stitcher.append(frame(60)), Result::limitReached());
    EXPECT_TRUE(stitcher.isLimited());
    // Final: even a frame that would otherwise be unchanged.
    EXPECT_EQ(stitcher.append(frame(59)), Result::limitReached());
    EXPECT_EQ(stitcher.frameCount(), 60);
    const std::optional<QImage> composed = stitcher.composedImage();
    ASSERT_TRUE(composed);
    EXPECT_TRUE(samePixels(*composed, page.copy(0, 0, 64, 100 + 59 * 40)));
}

TEST(ScreenshotScrollStitcher, TheOutputStopsAtTwentyThousandRows)
{
    const QImage page = scrollPage(64, 20010, 51);
    ScreenshotScrollStitcher stitcher(scrollFrame(page, 0, 64, 800));
    // 800 + 32 × 600 = 20000 rows, exactly the limit. These are 33 frames, so the limit of 60
    // frames plays no part, and 600 is within four fifths of 800.
    for (int i = 1; i <= 32; ++i)
        ASSERT_EQ(stitcher.append(scrollFrame(page, i * 600, 64, 800)), Result::accepted()) << i;
    EXPECT_EQ(stitcher.outputHeight(), 20000);
    // Two more rows, the smallest scroll that is matched, would give 20002. The frame is refused
    // whole and not cut to fit.
    EXPECT_EQ(stitcher.append(scrollFrame(page, 32 * 600 + 2, 64, 800)), Result::limitReached());
    EXPECT_EQ(stitcher.outputHeight(), 20000);
    const std::optional<QImage> composed = stitcher.composedImage();
    ASSERT_TRUE(composed);
    EXPECT_TRUE(samePixels(*composed, page.copy(0, 0, 64, 20000)));
}

TEST(ScreenshotScrollStitcher, AFirstFrameBeyondTheLimitsKeepsNothing)
{
    // One row over the limit, and a null image without any pixels: both leave the stitcher limited
    // from the start, with nothing to compose.
    for (const QImage& first : {QImage(24, 20001, QImage::Format_RGB32), QImage()}) {
        SCOPED_TRACE(first.height());
        ScreenshotScrollStitcher stitcher(first);
        EXPECT_TRUE(stitcher.isLimited());
        EXPECT_EQ(stitcher.append(first), Result::limitReached());
        EXPECT_FALSE(stitcher.composedImage());
    }
    // The first frame alone composes to itself.
    const QImage single = scrollFrame(scrollPage(64, 100, 61), 0, 64, 100);
    ScreenshotScrollStitcher stitcher(single);
    ASSERT_TRUE(stitcher.composedImage());
    // Equal cache keys mean that both images share the same pixel data, so a single frame is
    // handed back without being drawn anew.
    EXPECT_EQ(stitcher.composedImage()->cacheKey(), single.cacheKey());
}

} // namespace

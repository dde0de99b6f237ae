/*
 * Checks the arithmetic that turns regions in points into pixel sizes, crops and composed
 * pictures. Regions and display frames have their y axis pointing up while picture rows count down
 * from the top, so the expected crops are flipped vertically. Edges round outward, which keeps
 * partly touched pixels. Bad input must end in a CaptureError, whose kind is turned into an
 * optional that can be compared with the expected one.
 */
#include "Tessarin/Screenshots/Capture/CaptureImageComposition.h"
#include "Tessarin/Screenshots/Capture/CaptureSnapshotService.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tessarin;

namespace {

using CompositionKind = CaptureSnapshotService::CaptureError::Kind;

// Gives the error kind, or nothing when a size comes back. An exception of another type passes
// through and fails the calling test.
std::optional<CompositionKind> pixelSizeFailure(double width, double height, double scale)
{
    try {
        CaptureImageComposition::pixelSize(width, height, scale);
    } catch (const CaptureSnapshotService::CaptureError& error) {
        return error.kind();
    }
    return std::nullopt;
}

TEST(CaptureImageComposition, PixelSizesRoundUpWithinTheLimits)
{
    EXPECT_EQ(CaptureImageComposition::pixelSize(16384, 1, 2), QSize(32768, 2));
    EXPECT_EQ(CaptureImageComposition::pixelSize(10000, 10000, 1), QSize(10000, 10000));
    EXPECT_EQ(CaptureImageComposition::pixelSize(0.1, 100.2, 1), QSize(1, 101));
    EXPECT_EQ(CaptureImageComposition::pixelSize(3, 4, 1.5), QSize(5, 6));

    struct Case {
        double width, height, scale;
        std::optional<CompositionKind> failure;
    };
    // A side may reach 32768 pixels: 16384.5 points at scale 2 make 32769 and fail. The area has a
    // limit of its own: 10001 x 10000 fails, while 10000 x 10000 passes above. Zero, negative and
    // non-finite values, the scale included, count as an invalid region.
    const Case cases[] = {
        {16384.5, 1, 2, CompositionKind::imageTooLarge},
        {1, 32769, 1, CompositionKind::imageTooLarge},
        {10001, 10000, 1, CompositionKind::imageTooLarge},
        {0, 10, 1, CompositionKind::invalidRegion},
        {10, -1, 1, CompositionKind::invalidRegion},
        {10, 10, 0, CompositionKind::invalidRegion},
        {NAN, 10, 1, CompositionKind::invalidRegion},
        {10, 10, INFINITY, CompositionKind::invalidRegion},
        {10, INFINITY, 1, CompositionKind::invalidRegion},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pixelSizeFailure(c.width, c.height, c.scale), c.failure) << c.width << " x " << c.height << " @ " << c.scale;
}

TEST(CaptureImageComposition, CropsRoundOutwardAndStayInsideThePicture)
{
    // A display 100 x 50 points at (1000, 500), pictured at 200 x 100 pixels.
    const QRectF frame(1000, 500, 100, 50);
    const QSize picture(200, 100);
    struct Case {
        QRectF region;
        QRect crop;
    };
    // Two pixels to a point, with rows measured down from y = 550. The region from (1010.2, 510.2)
    // to (1010.3, 510.3) spans columns 20.4 to 20.6 and rows 79.4 to 79.6, which widen to the
    // single pixel (20, 79).
    const Case cases[] = {
        {frame, QRect(0, 0, 200, 100)},
        // The top 10 points, left 20: the picture's first rows.
        {QRectF(1000, 540, 20, 10), QRect(0, 0, 40, 20)},
        // Partly covered pixels belong to the crop.
        {QRectF(1000.3, 540.3, 10, 9.4), QRect(0, 0, 21, 20)},
        {QRectF(1010.2, 510.2, 0.1, 0.1), QRect(20, 79, 1, 1)},
        // Beyond the display: clipped to the picture.
        {QRectF(950, 480, 100, 40), QRect(0, 60, 100, 40)},
        {QRectF(2000, 500, 10, 10), QRect()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CaptureImageComposition::pixelCropRect(c.region, frame, picture), c.crop) << c.region.x() << "," << c.region.y();
}

TEST(CaptureImageComposition, ComposingNeedsAUsableRegionOverAUsablePicture)
{
    QImage picture(10, 10, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    const QList<CaptureDisplaySnapshot> snapshots = {{1, QRectF(0, 0, 10, 10), picture},
                                                     {2, QRectF(10, 0, 10, 10), QImage()},
                                                     {3, QRectF(20, 0, 0, 10), picture}};
    auto failure = [&](QRectF region) -> std::optional<CompositionKind> {
        try {
            CaptureImageComposition::composeRegionImage(region, snapshots);
        } catch (const CaptureSnapshotService::CaptureError& error) {
            return error.kind();
        }
        return std::nullopt;
    };
    EXPECT_EQ(failure(QRectF(0, 0, 0, 5)), CompositionKind::invalidRegion);
    // Only the display without a picture and the one without area are under it.
    EXPECT_EQ(failure(QRectF(12, 0, 10, 5)), CompositionKind::invalidRegion);
    // This region runs from x = 5 to 15, but only the first display has pixels there, up to x =
    // 10. The result shrinks to that 5 x 5 part instead of padding the rest.
    EXPECT_EQ(failure(QRectF(5, 0, 10, 5)), std::nullopt);
    EXPECT_EQ(CaptureImageComposition::composeRegionImage(QRectF(5, 0, 10, 5), snapshots).size(), QSize(5, 5));
}

} // namespace
